// kztr: compiles a numbered-notation score NAME.KZT into NAME.THM.
#include "base/files.h"
#include "driver/run.h"

int main(int argc, char** argv) {
  kztr::keepStandardStreamsApart();
  kztr::guardOutputsAgainstSignals();
  kztr::DiskFileSystem disk;
  return kztr::runCompiler(argc, argv, disk,
                           kztr::processEnvironment(argc > 0 ? argv[0] : nullptr));
}
