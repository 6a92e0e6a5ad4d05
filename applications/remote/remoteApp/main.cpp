// Ixa Remote: the camera's operating program.
#include "RemoteStartup.h"

int main(int argc, char** argv)
{
    RemoteStartup::run(argc, argv);
}
