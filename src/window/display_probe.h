// A time limit for reaching the display. A display that is announced but
// does not answer (an X server that is stopped, say) accepts the connection
// and then never replies, and SDL's video start waits for that reply for
// ever: it has no time limit of its own.
#pragma once

namespace psk {

// How long the display may take to answer.
constexpr int DisplayAnswerLimitMs = 5000;

// Makes the video start that SDL would make now in a child process and waits
// up to DisplayAnswerLimitMs for it to end, successful or not. False when it
// did not end in time: the child is killed, and the display counts as
// unreachable. True otherwise, also when no child can be started. To be
// called after the SDL hints are set and before SDL is started here.
bool DisplayAnswers();

}  // namespace psk
