/*
 * Keeps the window's state in plain public fields and logs most actions by name in calls, so a
 * test can check both the outcome and the order. The raise methods play the desktop's part and
 * reach listeners through the notify functions of the base class.
 */
#pragma once

#include "platform/window_manager.h"

#include <string>
#include <vector>

namespace veltra::test {

// Records what was asked of the window and lets a test raise blur, focus and close requests.
class FakeWindowManager : public platform::WindowManager {
public:
    void ensureInitialized() override { ++initializeCalls; }
    void waitUntilReadyToShow(const platform::WindowOptions &o, std::function<void(bool)> callback) override {
        options = o;
        calls.push_back("ready");
        // Runs before this method returns, so a show() made by the callback is logged right after
        // "ready".
        if (callback) callback(true);
    }
    void show() override {
        shown = true;
        calls.push_back("show");
    }
    bool isMinimized() const override { return minimized; }
    void restore() override {
        minimized = false;
        calls.push_back("restore");
    }
    void setFullScreen(bool f) override {
        fullScreen = f;
        calls.push_back(f ? "fullscreen" : "windowed");
    }
    bool isFullScreen() const override { return fullScreen; }
    // Changes the state without telling listeners; raiseFocus() is the one that notifies.
    void focus() override {
        focused = true;
        calls.push_back("focus");
    }
    bool isFocused() const override { return focused; }
    void close() override {
        calls.push_back("close");
        // A prevented close leaves closed false and only notifies. To really close, turn
        // prevention off and call close() again.
        if (preventClose) {
            notifyClose();
            return;
        }
        closed = true;
    }
    void setPreventClose(bool p) override { preventClose = p; }
    bool isPreventClose() const override { return preventClose; }

    void raiseBlur() {
        // Set before notifying, so a listener asking isFocused() gets the new value.
        focused = false;
        notifyBlur();
    }
    void raiseFocus() {
        focused = true;
        notifyFocus();
    }
    // What the desktop's close button or a keyboard shortcut asks for.
    void raiseCloseRequest() { close(); }

    int initializeCalls = 0;
    platform::WindowOptions options;
    std::vector<std::string> calls;
    bool shown = false, minimized = false, fullScreen = false, focused = false, closed = false, preventClose = false;
};

}  // namespace veltra::test
