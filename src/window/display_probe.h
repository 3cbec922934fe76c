// A time limit for reaching the display. A display that is announced but
// does not answer (an X server that is stopped, say) accepts the connection
// and then never replies, and SDL's video start waits for that reply for
// ever: it has no time limit of its own.
#pragma once

#include <sys/types.h>

#include "window/window_interface.h"

namespace psk::window {

// How long the display may take to answer.
constexpr int DisplayAnswerLimitMs = PSK_WINDOW_DISPLAY_LIMIT_SECONDS * 1000;

// Makes the video start that SDL would make now in a child process and
// waits up to DisplayAnswerLimitMs for it to end, successful or not. To be
// made after the SDL hints are set and before SDL is started here.
//
// The child stays connected until Release: an X server whose last client
// leaves starts afresh (or ends) and drops the connections made meanwhile,
// and a server started for this program alone has no other client. So the
// window's own video start comes first, then Release.
class DisplayProbe {
  public:
    DisplayProbe();
    ~DisplayProbe();
    DisplayProbe(const DisplayProbe&) = delete;
    DisplayProbe& operator=(const DisplayProbe&) = delete;

    // How the video start ended: Reached, Failed, None (not in time: the
    // child is killed, and the display counts as unreachable) or Unknown
    // (no child could be started, or its answer could not be awaited).
    enum class Answer { Reached, Failed, None, Unknown };
    Answer Result() const { return answer_; }

    // Lets the child end and waits for it.
    void Release();

  private:
    pid_t child_ = -1;
    int releaseFd_ = -1;
    Answer answer_ = Answer::Unknown;
};

}  // namespace psk::window
