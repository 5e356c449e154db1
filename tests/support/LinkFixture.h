#pragma once
// The board link on a recording port, its lines brought to rest and the log cleared.
#include "board/BoardLink.h"
#include "platform/KeyEvents.h"
#include "support/RecordingPort.h"

namespace veltor::testing {

struct Link {
  RecordingPort port;
  KeyEvents keys;
  BoardLink link{port, keys};
  Link() {
    link.writeLatch(line::idle);
    port.log.clear();
  }
};

}  // namespace veltor::testing
