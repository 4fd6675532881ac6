/*
 * Builds a main window around a recording player, with its channel lists in a temporary directory.
 * Tests call writeList, then createWindow, then showWindow, which needs the window to exist. The
 * window is handed the player, and the fixture keeps a plain pointer for setting its state and
 * reading its calls. Because the window is declared after the directory, it is destroyed first.
 */
#pragma once
// A main window with a recording player and its own Database folder in a temporary directory.

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "RecordingPlayer.h"
#include "unt_frmMain.h"

class WindowFixture : public ::testing::Test {
  protected:
    QTemporaryDir base;
    RecordingPlayer *player = nullptr; // the window's
    std::unique_ptr<TfrmMain> window;

    void SetUp() override {
        ASSERT_TRUE(base.isValid());
        ASSERT_TRUE(QDir(base.path()).mkpath(QStringLiteral("Database")));
    }

    // Opening for writing truncates, so a second call with the same name replaces the list.
    void writeList(const char *name, const std::string &bytes) {
        QFile file(base.filePath(QStringLiteral("Database/%1").arg(QLatin1String(name))));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }

    // The lists beside a program that was not installed: base's alone.
    zentavi::ListFolders listFolders() const {
        return {.program = QFile::encodeName(base.path()).toStdString(), .user = {}};
    }

    void createWindow() {
        auto recording = std::make_unique<RecordingPlayer>();
        // Taken before the move, which leaves recording null.
        player = recording.get();
        window = std::make_unique<TfrmMain>(std::move(recording), listFolders());
    }

    void showWindow() {
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    QStringList entries(QComboBox *list) const {
        QStringList items;
        for (int i = 0; i < list->count(); ++i)
            items << list->itemText(i);
        return items;
    }
};
