#include "tool/Platforms.h"
#include "tool/TranscriberTool.h"

int main(int argc, char** argv) {
    return transcriber::TranscriberTool::main(argc, argv, transcriber::makePlatforms);
}
