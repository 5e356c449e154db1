#pragma once
// A file name (or any text from the user) made safe to show. On the terminal, a control byte
// would act (an escape sequence moves the cursor, recolours, retitles the window): in messages
// and in stats each is written as \xNN, as are bytes that are not UTF-8, so the terminal sees
// printable text only. In a picture's title the text must be UTF-8: what is not becomes the
// replacement character U+FFFD.
#include <string>
#include <string_view>

namespace veltor::data {

// Control bytes (C0, DEL and the C1 controls), and bytes that are not UTF-8, as \xNN.
std::string escapedForTerminal(std::string_view text);

// Every byte that is not part of a valid UTF-8 sequence as U+FFFD.
std::string withReplacementCharacters(std::string_view text);

}  // namespace veltor::data
