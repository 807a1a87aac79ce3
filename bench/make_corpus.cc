// Writes the benchmark's corpus: clean CAS images with random program data, the same files for
// the same seed on every machine (the generator and the size mapping are our own, not the standard
// library's distributions, whose results differ between implementations).
//
// make_corpus DIRECTORY COUNT [SEED]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "support/image_builder.h"

namespace {

constexpr std::uint32_t kMinimumData = 200;
constexpr std::uint32_t kMaximumData = 40000;

// splitmix64: small, fast, and fully defined by its seed.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }

 private:
  std::uint64_t state_;
};

// A clean image (tests/support/image_builder.h): the block fields and the stored size agree with
// the data.
std::vector<std::uint8_t> MakeImage(Random& random) {
  const auto data_length =
      static_cast<std::size_t>(kMinimumData + random.Next() % (kMaximumData - kMinimumData + 1));
  std::vector<std::uint8_t> data(data_length);
  for (std::size_t i = 0; i < data_length; i += 8) {
    std::uint64_t word = random.Next();
    for (std::size_t j = i; j < data_length && j < i + 8; ++j, word >>= 8) {
      data[j] = static_cast<std::uint8_t>(word);
    }
  }
  return tvc::testing::TapeHeader::Consistent(std::move(data)).Cas();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: make_corpus DIRECTORY COUNT [SEED]\n");
    return 2;
  }
  const std::string directory = argv[1];
  const long count = std::atol(argv[2]);
  Random random(argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 20081117);
  char name[32];
  for (long i = 0; i < count; ++i) {
    std::snprintf(name, sizeof name, "/G%06ld.CAS", i);
    const std::vector<std::uint8_t> image = MakeImage(random);
    std::ofstream file(directory + name, std::ios::binary);
    file.write(reinterpret_cast<const char*>(image.data()),
               static_cast<std::streamsize>(image.size()));
    if (!file) {
      std::fprintf(stderr, "make_corpus: cannot write %s%s\n", directory.c_str(), name);
      return 1;
    }
  }
  return 0;
}
