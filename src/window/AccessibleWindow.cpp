#include "AccessibleWindow.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QRadioButton>
#include <QVariant>

#include "ChannelDropDown.h"
#include "ScreenReaderNotice.h"
#include "SkinButton.h"
#include "SkinShape.h"

namespace zentavi {

namespace {

constexpr char kHiddenProperty[] = "zentavi_accessibleHidden";
constexpr char kGroupProperty[] = "zentavi_accessibleGroup";

bool isLeftOut(const QWidget *widget) {
    // Across windows too: a list's popup belongs to its list.
    for (const QWidget *w = widget; w; w = w->parentWidget())
        if (w->property(kHiddenProperty).toBool())
            return true;
    return false;
}

QString groupOf(const QWidget *widget) {
    return widget->property(kGroupProperty).toString();
}

// A caption's text as read: the mnemonic marks go, a doubled one stands for itself.
QString withoutMnemonic(const QString &text) {
    QString read;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && ++i == text.size())
            break;
        read += text[i];
    }
    return read;
}

// Says nothing and has nothing in it, whatever the widget holds.
class SilentAccessible : public QAccessibleWidget {
  public:
    explicit SilentAccessible(QWidget *widget) : QAccessibleWidget(widget, QAccessible::NoRole) {}

    QString text(QAccessible::Text) const override { return {}; }
    QAccessible::State state() const override {
        QAccessible::State s;
        s.invisible = true;
        return s;
    }
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QList<QPair<QAccessibleInterface *, QAccessible::Relation>>
    relations(QAccessible::Relation) const override {
        return {};
    }
    void *interface_cast(QAccessible::InterfaceType) override { return nullptr; }
};

bool hasHiddenChild(const QWidget *widget) {
    for (const QWidget *child : widget->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (child->property(kHiddenProperty).toBool())
            return true;
    return false;
}

// A group that no widget stands for: the window's children of one group name.
class GroupAccessible : public QAccessibleInterface {
  public:
    GroupAccessible(QWidget *window, QString name) : m_window(window), m_name(std::move(name)) {}

    QList<QWidget *> members() const {
        QList<QWidget *> found;
        if (m_window)
            for (QWidget *w : m_window->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
                if (groupOf(w) == m_name && !isLeftOut(w))
                    found.append(w);
        return found;
    }

    bool isValid() const override { return m_window; }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_window ? m_window->windowHandle() : nullptr; }
    QAccessibleInterface *childAt(int x, int y) const override {
        for (int i = 0; i < childCount(); ++i)
            if (QAccessibleInterface *c = child(i); c && c->rect().contains(x, y))
                return c;
        return nullptr;
    }
    QAccessibleInterface *parent() const override {
        return QAccessible::queryAccessibleInterface(m_window);
    }
    QAccessibleInterface *child(int index) const override {
        const QList<QWidget *> all = members();
        return index >= 0 && index < all.size() ? QAccessible::queryAccessibleInterface(all[index])
                                                : nullptr;
    }
    int childCount() const override { return static_cast<int>(members().size()); }
    int indexOfChild(const QAccessibleInterface *child) const override {
        return child ? static_cast<int>(members().indexOf(qobject_cast<QWidget *>(child->object())))
                     : -1;
    }
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name ? m_name : QString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override {
        QRect all;
        for (QWidget *w : members())
            all |= QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
        return all;
    }
    QAccessible::Role role() const override { return QAccessible::Grouping; }
    QAccessible::State state() const override {
        QAccessible::State s;
        s.invisible = !m_window || !m_window->isVisible();
        return s;
    }

  private:
    QPointer<QWidget> m_window;
    QString m_name;
};

// A widget of which only what a user can use or read is shown, grouped children under their
// group. As the main window it has its title as its name.
class ShownChildrenAccessible : public QAccessibleWidget {
  public:
    ShownChildrenAccessible(QWidget *widget, QAccessible::Role role)
        : QAccessibleWidget(widget, role) {}
    ~ShownChildrenAccessible() override {
        for (QAccessible::Id id : std::as_const(m_groups))
            QAccessible::deleteAccessibleInterface(id);
    }

    GroupAccessible *group(const QString &name) const {
        if (QAccessibleInterface *made = QAccessible::accessibleInterface(m_groups.value(name)))
            return static_cast<GroupAccessible *>(made);
        auto *created = new GroupAccessible(widget(), name);
        m_groups.insert(name, QAccessible::registerAccessibleInterface(created));
        return created;
    }

    int childCount() const override { return static_cast<int>(shown().size()); }
    QAccessibleInterface *child(int index) const override {
        const QList<QAccessibleInterface *> all = shown();
        return index >= 0 && index < all.size() ? all[index] : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override {
        return static_cast<int>(shown().indexOf(const_cast<QAccessibleInterface *>(child)));
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        // Qt keeps the window active while a popup of it (a menu, the channel list) has the
        // keyboard, and reports it activated again as the popup takes the keyboard: a screen
        // reader then left the popup for "Zentavi frame". Inactive meanwhile, it is reported
        // deactivated instead, which a screen reader in the popup passes over.
        if (s.active && QApplication::activePopupWidget())
            s.active = false;
        return s;
    }
    QAccessibleInterface *childAt(int x, int y) const override {
        // Topmost first: later children lie above earlier ones.
        const QList<QAccessibleInterface *> all = shown();
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            if (!(*it)->state().invisible && (*it)->rect().contains(x, y))
                return *it;
        return nullptr;
    }

  private:
    QList<QAccessibleInterface *> shown() const {
        QList<QAccessibleInterface *> all;
        for (QWidget *w : widget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (w->isWindow() || qobject_cast<QMenu *>(w) || isLeftOut(w))
                continue;
            QAccessibleInterface *iface = nullptr;
            if (const QString name = groupOf(w); !name.isEmpty())
                iface = group(name);
            else
                iface = QAccessible::queryAccessibleInterface(w);
            if (iface && !all.contains(iface))
                all.append(iface);
        }
        return all;
    }

    mutable QHash<QString, QAccessible::Id> m_groups;
};

// A radio button of a group: read as Qt reads one, with its group as its parent.
class GroupedRadioAccessible : public QAccessibleWidget {
  public:
    explicit GroupedRadioAccessible(QAbstractButton *button)
        : QAccessibleWidget(button, QAccessible::RadioButton) {}

    QAbstractButton *button() const { return static_cast<QAbstractButton *>(widget()); }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && button()->accessibleName().isEmpty())
            return withoutMnemonic(button()->text());
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = button()->isChecked();
        return s;
    }
    QAccessibleInterface *parent() const override {
        QAccessibleInterface *window = QAccessible::queryAccessibleInterface(button()->parent());
        if (auto *owner = dynamic_cast<ShownChildrenAccessible *>(window))
            return owner->group(groupOf(button()));
        return window;
    }
    QStringList actionNames() const override {
        return QStringList{toggleAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString &action) override {
        if (action != toggleAction()) {
            QAccessibleWidget::doAction(action);
            return;
        }
        // After the request's answer, as a click from the event loop.
        QMetaObject::invokeMethod(
            button(), [b = button()] { b->click(); }, Qt::QueuedConnection);
    }
    QStringList keyBindingsForAction(const QString &action) const override {
        return action == toggleAction() ? QStringList()
                                        : QAccessibleWidget::keyBindingsForAction(action);
    }
};

// A skin button's shape: a named button whose press is a left click on it.
class SkinButtonAccessible : public QAccessibleWidget {
  public:
    SkinButtonAccessible(SkinShape *shape, SkinButton *button)
        : QAccessibleWidget(shape, QAccessible::Button), m_button(button) {}

    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString &action) override {
        if (action != pressAction()) {
            QAccessibleWidget::doAction(action);
            return;
        }
        // Queued: the request is answered first, and the handlers run from the event loop as
        // they do for the mouse (some of them pump events or end the program).
        if (m_button)
            QMetaObject::invokeMethod(m_button, &SkinButton::click, Qt::QueuedConnection);
    }
    QStringList keyBindingsForAction(const QString &action) const override {
        if (action != pressAction())
            return QAccessibleWidget::keyBindingsForAction(action);
        return m_button ? m_button->keyBindings() : QStringList();
    }

  private:
    QPointer<SkinButton> m_button;
};

// The channel drop-down by its name. Its channel is its value and, as AT-SPI passes no value
// of a combo box on, its description too (Qt's own combo box is named by its current text on
// Linux, which left it without a name).
class ChannelDropDownAccessible : public QAccessibleWidget {
  public:
    explicit ChannelDropDownAccessible(ChannelDropDown *list)
        : QAccessibleWidget(list, QAccessible::ComboBox) {}

    ChannelDropDown *list() const { return static_cast<ChannelDropDown *>(widget()); }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value || t == QAccessible::Description)
            return list()->currentText();
        return QAccessibleWidget::text(t);
    }
    int childCount() const override { return 1; }
    QAccessibleInterface *child(int index) const override {
        return index == 0 ? QAccessible::queryAccessibleInterface(list()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override {
        return child && child->object() == list()->view() ? 0 : -1;
    }
    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    void doAction(const QString &action) override {
        if (action != showMenuAction() && action != pressAction())
            return;
        QMetaObject::invokeMethod(
            list(),
            [l = list()] {
                if (l->popupShown())
                    l->hidePopup();
                else
                    l->showPopup();
            },
            Qt::QueuedConnection);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }
};

QAccessibleInterface *windowInterface(const QString &className, QObject *object) {
    auto *widget = qobject_cast<QWidget *>(object);
    if (!widget)
        return nullptr;
    if (isLeftOut(widget))
        return new SilentAccessible(widget);
    if (className == QLatin1String("TfrmMain"))
        return new ShownChildrenAccessible(widget, QAccessible::Window);
    // Qt's own kinds of control keep Qt's interfaces; a plain container can leave parts out.
    if (className == QLatin1String("QWidget") && hasHiddenChild(widget))
        return new ShownChildrenAccessible(widget, QAccessible::Client);
    if (auto *list = qobject_cast<ChannelDropDown *>(widget))
        return new ChannelDropDownAccessible(list);
    if (qobject_cast<ScreenReaderNotice *>(widget))
        return new QAccessibleWidget(widget, QAccessible::Notification);
    if (auto *shape = qobject_cast<SkinShape *>(widget))
        if (SkinButton *button = SkinButton::ofShape(shape))
            return new SkinButtonAccessible(shape, button);
    if (auto *radio = qobject_cast<QRadioButton *>(widget); radio && !groupOf(radio).isEmpty())
        return new GroupedRadioAccessible(radio);
    return nullptr;
}

} // namespace

void installWindowAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(windowInterface);
        return true;
    }();
    static_cast<void>(installed);
}

void forgetAccessibleInterface(QWidget *widget) {
    if (QAccessibleInterface *made = QAccessible::queryAccessibleInterface(widget))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

void hideFromAssistiveTechnology(QWidget *widget) {
    widget->setProperty(kHiddenProperty, true);
    forgetAccessibleInterface(widget);
    // Its parent's interface, if made already, still lists it.
    QWidget *parent = widget->parentWidget();
    if (parent && !widget->isWindow() &&
        !dynamic_cast<ShownChildrenAccessible *>(QAccessible::queryAccessibleInterface(parent)))
        forgetAccessibleInterface(parent);
}

void groupForAssistiveTechnology(const QList<QWidget *> &members, const QString &name) {
    for (QWidget *w : members) {
        w->setProperty(kGroupProperty, name);
        forgetAccessibleInterface(w);
    }
}

} // namespace zentavi
