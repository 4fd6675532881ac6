/*
 * Lets a screen reader take one chosen widget for an animation, and picks the texts for its name
 * and state. A factory installed once in Qt answers only for widgets that carry a dynamic
 * property, so the property has to be set before the interface that is to be used gets built.
 */
#include "PictureAccessibility.h"

#include "TestCards.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>

namespace zentavi {

namespace {

constexpr char kPictureProperty[] = "zentavi_accessiblePicture";

QAccessibleInterface *pictureInterface(const QString &, QObject *object) {
    auto *widget = qobject_cast<QWidget *>(object);
    if (!widget || !widget->property(kPictureProperty).toBool())
        return nullptr;
    // Any other object gets null above, which leaves it to Qt's remaining factories.
    return new QAccessibleWidget(widget, QAccessible::Animation);
}

} // namespace

QString pictureNameFor(const QString &title, const QString &address) {
    if (!title.trimmed().isEmpty())
        return title.trimmed();
    const QString scheme =
        QString::fromUtf8(kTestCardScheme.data(), static_cast<qsizetype>(kTestCardScheme.size())) +
        QLatin1Char(':');
    // The colon is part of the match, so an address that merely begins with the same letters does
    // not count.
    if (address.trimmed().startsWith(scheme, Qt::CaseInsensitive))
        return QStringLiteral("测试卡");
    return QStringLiteral("画面");
}

QString pictureStateFor(const QString &notice, const QString &stripCaption) {
    return notice.isEmpty() ? stripCaption : notice;
}

void presentAsPicture(QWidget *picture) {
    static const bool installed = [] {
        QAccessible::installFactory(pictureInterface);
        return true;
    }();
    static_cast<void>(installed);
    picture->setProperty(kPictureProperty, true);
    // An interface Qt made before the property was set would keep the widget's plain role.
    if (QAccessibleInterface *made = QAccessible::queryAccessibleInterface(picture))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

} // namespace zentavi
