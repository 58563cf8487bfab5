// kztr: compiles a numbered-notation score NAME.KZT into NAME.THM.
#include "driver/files.h"
#include "driver/run.h"

int main(int argc, char** argv) {
  kztr::DiskFileSystem disk;
  return kztr::runCompiler(argc, argv, disk);
}
