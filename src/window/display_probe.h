// A time limit for reaching the display. A display that is announced but
// does not answer (an X server that is stopped, say) accepts the connection
// and then never replies, and SDL's video start waits for that reply for
// ever: it has no time limit of its own.
#pragma once

#include <sys/types.h>

namespace psk {

// How long the display may take to answer.
constexpr int DisplayAnswerLimitMs = 5000;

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

    // False when the video start did not end in time: the child is killed,
    // and the display counts as unreachable. True otherwise, also when no
    // child can be started.
    bool Answered() const { return answered_; }

    // Lets the child end and waits for it.
    void Release();

  private:
    pid_t child_ = -1;
    int releaseFd_ = -1;
    bool answered_ = true;
};

}  // namespace psk
