// Writes the bundled example results into a folder: rw-make-examples FOLDER

#include "archive-builder/Examples.h"

#include <cstdio>
#include <exception>
#include <fstream>
#include <string>

// Writes every example file returned by ExampleFiles() into the folder named by the single
// argument, calling each entry's Make and writing its bytes in binary mode over any existing file,
// then printing the path and byte count. It exits with 2 on a wrong argument count, and with 1 on
// the first failed write or any std::exception a builder throws; files already written are left in
// place.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: rw-make-examples FOLDER\n", stderr);
        return 2;
    }
    try {
        for (const auto& file : dav::ExampleFiles()) {
            const std::string path = std::string(argv[1]) + "/" + file.Name;
            const std::string bytes = file.Make();
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            out.close();
            if (!out) {
                std::fprintf(stderr, "rw-make-examples: cannot write %s\n", path.c_str());
                return 1;
            }
            std::printf("%s (%zu bytes)\n", path.c_str(), bytes.size());
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "rw-make-examples: %s\n", e.what());
        return 1;
    }
    return 0;
}
