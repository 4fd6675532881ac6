#pragma once
// Stands in for the player in the window's tests: records every call in order, and its widget
// takes the focus when asked to.

#include <QWidget>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "WMPLib_TLB.h"

class RecordingPlayer : public WMPLib_TLB::TWindowsMediaPlayer {
  public:
    std::vector<std::string> calls;
    int state = WMPLib_TLB::wmppsUndefined;
    QString statusText;
    bool failing = false; // every call throws, as a broken player would
    // Lets a test see what had happened at the time the focus was taken, or of any call.
    std::function<void()> onFocus;
    std::function<void(const std::string &call)> onCall;

    int playState() override {
        record("playState");
        return state;
    }
    QString status() override {
        record("status");
        return statusText;
    }
    void close() override { record("close"); }
    void setURL(const QString &url) override { record("URL=" + url.toStdString()); }
    void setFullScreen(bool on) override { record(on ? "fullScreen=true" : "fullScreen=false"); }
    void takeFocus() override {
        record("focus");
        m_widget.setFocus(Qt::OtherFocusReason);
        if (onFocus)
            onFocus();
    }
    QWidget *widget() override { return &m_widget; }

  private:
    QWidget m_widget;

    void record(const std::string &call) {
        calls.push_back(call);
        if (onCall)
            onCall(call);
        if (failing)
            throw std::runtime_error("player failed: " + call);
    }
};
