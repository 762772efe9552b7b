// packsign: key pairs and plain-file signatures for game packages.
//
//   packsign genkeys <public key> <private key> <bits>
//   packsign sign    <file> <signature file> <private key>
//   packsign verify  <file> <signature file> <public key>
#include "gamefs/packagesignature.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: packsign genkeys <public key> <private key> <bits>\n"
               "       packsign sign <file> <signature file> <private key>\n"
               "       packsign verify <file> <signature file> <public key>\n");
  return 2;
}

int report(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "packsign: %s failed\n", what);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return usage();
  const char* command = argv[1];
  if (std::strcmp(command, "genkeys") == 0) {
    char* end = nullptr;
    const long bits = std::strtol(argv[4], &end, 10);
    if (*end != '\0' || bits < 1 || bits > 16384) return usage();
    return report(PackageSignature::GenerateKeys(argv[2], argv[3], int(bits)), "key generation");
  }
  if (std::strcmp(command, "sign") == 0)
    return report(PackageSignature::SignFile(argv[2], argv[3], argv[4]), "signing");
  if (std::strcmp(command, "verify") == 0) {
    const bool ok = PackageSignature::VerifyFile(argv[2], argv[3], argv[4]);
    std::printf("%s\n", ok ? "valid" : "invalid");
    return ok ? 0 : 1;
  }
  return usage();
}
