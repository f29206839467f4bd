// Stands in for a document converter in tests. It writes its process id to "<document>.pid"
// and then does what the document's first line (after the compound file's signature) says:
//   text <rest>     prints the rest of the document after that line, exits 0
//   fail            prints something, exits 3
//   hang            prints something, then waits forever
//   flood <bytes>   prints that many bytes of text, exits 0
//   invalid-utf8    prints bytes that are not UTF-8, exits 0
//   arguments       prints its arguments, one per line, exits 0
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 64;
    const std::string document = argv[argc - 1];
    std::ofstream(document + ".pid") << getpid() << "\n";
    std::ifstream input(document, std::ios::binary);
    std::stringstream buffer;
    buffer << input.rdbuf();
    std::string content = buffer.str();
    // Documents begin with the compound file's signature, as real ones do.
    if (content.rfind("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 0) == 0)
        content.erase(0, 8);
    const std::string command = content.substr(0, content.find('\n'));
    const std::string rest = content.find('\n') == std::string::npos ? "" : content.substr(content.find('\n') + 1);

    if (command == "text") {
        fwrite(rest.data(), 1, rest.size(), stdout);
        return 0;
    }
    if (command == "fail") {
        fputs("partial text\n", stdout);
        return 3;
    }
    if (command == "hang") {
        fputs("partial text\n", stdout);
        fflush(stdout);
        for (;;)
            pause();
    }
    if (command.rfind("flood ", 0) == 0) {
        long long remaining = atoll(command.c_str() + 6);
        std::string line(1023, 'a');
        line += '\n';
        while (remaining > 0) {
            const size_t count = size_t(std::min<long long>(remaining, (long long)line.size()));
            if (fwrite(line.data(), 1, count, stdout) != count)
                return 5;
            remaining -= (long long)count;
        }
        return 0;
    }
    if (command == "invalid-utf8") {
        fputs("caf\xe9\n", stdout);
        return 0;
    }
    if (command == "arguments") {
        for (int i = 1; i < argc; ++i)
            printf("%s\n", argv[i]);
        return 0;
    }
    return 64;
}
