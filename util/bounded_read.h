#pragma once
// Reading a whole input (a file, a pipe, standard input) that may be endless or a directory,
// with a limit on its size, so that no input can exhaust memory or abort the reader.

#include <cstddef>
#include <string>
#include <vector>

namespace hostio {

enum class ReadOutcome { Read, TooLarge, Failed };

// Reads path ("-": standard input) whole into bytes, at most limit bytes. On Failed, error
// holds the reason (a directory, a missing file, a read error).
ReadOutcome readBounded(const std::string& path, std::size_t limit,
                        std::vector<unsigned char>& bytes, std::string& error);

} // namespace hostio
