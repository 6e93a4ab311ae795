// Reads display-rule cases, one JSON object per line, and answers each with the
// client's own rules, one JSON line per case, in the Grafana oracle's form.

#include "tools/grafana-eval/case_eval.h"

#include <iostream>
#include <string>

int main()
{
    std::ios::sync_with_stdio(false);
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        std::cout << grafana_eval::evaluateLine(line) << '\n';
    }
    return 0;
}
