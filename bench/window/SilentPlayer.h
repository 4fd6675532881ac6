#pragma once
// A player that plays nothing, for timing the window alone.

#include "WMPLib_TLB.h"

#include <QWidget>

class SilentPlayer : public WMPLib_TLB::TWindowsMediaPlayer {
  public:
    int playState() override { return 0; }
    void close() override {}
    void setURL(const QString &) override {}
    void setFullScreen(bool) override {}
    void takeFocus() override {}
    QWidget *widget() override { return &m_widget; }

  private:
    QWidget m_widget;
};
