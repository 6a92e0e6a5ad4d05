/*
 * Passes the arguments after the program name to runHelperCommand with the computer's own facts
 * and exits with its answer.
 */
#include "HelperCommands.h"
#include "HelperFacts.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.emplace_back(argv[i]);
    }
    SystemHelperFacts facts;
    const int code = runHelperCommand(arguments, facts, std::cout);
    std::cout.flush();
    return code;
}
