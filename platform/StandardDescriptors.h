#pragma once
// Descriptors 0, 1 and 2 left closed by whoever started the program would go to the first files
// it opens: the dialogue would land in the trace, the keys would be read from the wake-up pipe.

namespace veltor {

// Opens /dev/null on each of 0, 1 and 2 that is closed; call it before anything opens a file.
// False when one could not be made valid (the program should not go on).
bool makeStandardDescriptorsValid();

}  // namespace veltor
