// The time limit of every display call. Xlib waits for the server's
// replies without a time limit, so a server that stops answering while the
// window is open (a stopped X server, a dead network link) would hold the
// run inside a display call for ever, wherever SDL makes one. A thread of
// its own watches the calls instead: one that has not returned within
// DisplayAnswerLimitMs calls the host's handler on that thread, which ends
// the process.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace psk::window {

class DisplayWatch {
  public:
    using Handler = void (*)(void* context);

    // `stalled(context)` must not return (it ends the process), and must be
    // safe to call while the window's thread is stopped anywhere.
    DisplayWatch(Handler stalled, void* context);
    ~DisplayWatch();
    DisplayWatch(const DisplayWatch&) = delete;
    DisplayWatch& operator=(const DisplayWatch&) = delete;

    // Display calls made from now on until End must end within the limit.
    void Begin();
    void End();

    // Begin for as long as it lives, and End after it, unless a call was
    // being watched already.
    class Calls {
      public:
        explicit Calls(DisplayWatch& watch) : watch_(watch), outer_(!watch.Watching()) {
            if (outer_) watch_.Begin();
        }
        ~Calls() {
            if (outer_) watch_.End();
        }
        Calls(const Calls&) = delete;
        Calls& operator=(const Calls&) = delete;

      private:
        DisplayWatch& watch_;
        bool outer_;
    };

    // The host's own work within watched calls (a key's new run, a file
    // written): not a display call, so not bounded by the display's limit.
    class Pause {
      public:
        explicit Pause(DisplayWatch& watch) : watch_(watch), paused_(watch.Watching()) {
            if (paused_) watch_.End();
        }
        ~Pause() {
            if (paused_) watch_.Begin();
        }
        Pause(const Pause&) = delete;
        Pause& operator=(const Pause&) = delete;

      private:
        DisplayWatch& watch_;
        bool paused_;
    };

  private:
    bool Watching();
    void Watch();

    Handler stalled_;
    void* context_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::chrono::steady_clock::time_point deadline_{};
    bool watching_ = false;
    bool ending_ = false;
    std::thread thread_;
};

}  // namespace psk::window
