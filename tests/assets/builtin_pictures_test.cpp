// The addresses of old records that name one of the two built-in pictures.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "assets/builtin_pictures.hpp"

namespace qm {
namespace {

using assets::BuiltinPicture;
using assets::builtin_picture_for;

// Looks up each address in a table and compares the built-in picture it names, or none, with the
// expected one. The rows cover accepted names, near misses and the order in which the two pictures
// are tried.
struct BuiltinCase {
    std::string address;
    std::optional<BuiltinPicture> picture;
};
// The quotes make white space at either end of an address visible in a failure message.
void PrintTo(const BuiltinCase& c, std::ostream* os) { *os << '"' << c.address << '"'; }

class Builtin : public ::testing::TestWithParam<BuiltinCase> {};

TEST_P(Builtin, IsNamedByTheAddress) { EXPECT_EQ(builtin_picture_for(GetParam().address), GetParam().picture); }

// The name must follow a slash, keep its case and end the address: a bare hero.png, Hero.png,
// superhero.png and a name followed by ?v=2 all give nothing. White space around the address, the
// no-break space included, is ignored.
INSTANTIATE_TEST_SUITE_P(
    Addresses, Builtin,
    ::testing::Values(BuiltinCase{"/images/quillmarsh-hero-final.png", BuiltinPicture::Hero},
                      BuiltinCase{"https://cdn.example.org/x/quillmarsh-hero-final.png", BuiltinPicture::Hero},
                      BuiltinCase{" \u00A0/static/hero.png\t", BuiltinPicture::Hero},
                      BuiltinCase{"/images/quillmarsh-server-hero.png", BuiltinPicture::Server},
                      BuiltinCase{"/images/quillmarsh-closing-final.png", BuiltinPicture::Server},
                      BuiltinCase{"https://x.example/y/quillmarsh-server-hero.png", BuiltinPicture::Server},
                      BuiltinCase{"/a/quillmarsh-closing-final.png", BuiltinPicture::Server},
                      BuiltinCase{"/a/server-hero.png", BuiltinPicture::Server},
                      BuiltinCase{"/a/server-fallback.png", BuiltinPicture::Server},
                      BuiltinCase{"/a/server-hero.png/hero.png", BuiltinPicture::Hero},  // the hero test comes first
                      BuiltinCase{"hero.png", std::nullopt}, BuiltinCase{"/a/Hero.png", std::nullopt},
                      BuiltinCase{"/a/superhero.png", std::nullopt},
                      BuiltinCase{"/a/server-fallback.png?v=2", std::nullopt}, BuiltinCase{"", std::nullopt}));

}  // namespace
}  // namespace qm
