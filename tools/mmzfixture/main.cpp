// mmzfixture: test key pairs and signed metamaps for the update library's
// tests.
//
//   mmzfixture keys <public key> <private key> [bits]
//   mmzfixture sign <template> <private key> <package> <key type> <output>
//
// "sign" appends the signature statement to the template's text; an output
// ending in ".mmz" is a zip holding the text as "<name>.mmm", any other
// output is the text itself.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "gamefs/packagesignature.h"
#include "tools/mmzfixture/metamapsigner.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: mmzfixture keys <public key> <private key> [bits]\n"
               "       mmzfixture sign <template> <private key> <package> <key type> <output>\n");
  return 2;
}

bool endsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

int sign(const char* templatePath, const char* privateKey, const char* package, const char* keyType,
         const std::string& output) {
  std::ifstream in(templatePath, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "mmzfixture: cannot read %s\n", templatePath);
    return 1;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto signedText = mmzfixture::signMetamap(text, package, keyType, privateKey);
  if (!signedText) {
    std::fprintf(stderr, "mmzfixture: signing with %s failed\n", privateKey);
    return 1;
  }
  std::string bytes = *signedText;
  if (endsWith(output, ".mmz")) {
    const size_t slash = output.find_last_of('/');
    const std::string name = output.substr(slash == std::string::npos ? 0 : slash + 1);
    bytes = mmzfixture::storedZip(name.substr(0, name.size() - 4) + ".mmm", bytes);
  }
  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "mmzfixture: cannot write %s\n", output.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && argc <= 5 && std::strcmp(argv[1], "keys") == 0) {
    const long bits = argc == 5 ? std::strtol(argv[4], nullptr, 10) : 1024;
    if (bits < 512 || bits > 16384) return usage();
    if (!PackageSignature::GenerateKeys(argv[2], argv[3], int(bits))) {
      std::fprintf(stderr, "mmzfixture: key generation failed\n");
      return 1;
    }
    return 0;
  }
  if (argc == 7 && std::strcmp(argv[1], "sign") == 0)
    return sign(argv[2], argv[3], argv[4], argv[5], argv[6]);
  return usage();
}
