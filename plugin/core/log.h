#pragma once

#include <string>

// Appends one line to "Velmarra.log" in the data folder: the milliseconds since system start, a
// blank and the message. Never throws for a file problem; a line that cannot be written is lost.
// Writes nothing while the data folder is not yet known.
void WriteLogLine(const std::string& message);
