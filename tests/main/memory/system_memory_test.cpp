/*
 * Tests two steps that decide how much memory the game gets. The first turns a reading of the
 * machine's memory into a maximum in MB, with a second reading as the fallback; the second fits
 * the user's setting between a modpack's minimum and that maximum. Both return either a number or
 * a message for the user, and the tables compare these messages word for word. A last test runs
 * the first step on the real machine, where only the limits can be checked.
 */
#include "main/system_memory.hpp"

#include <gtest/gtest.h>

#include <ostream>

#include "platform/memory.hpp"

namespace qm {
namespace {

using Reading = Result<std::uint64_t, std::string>;

Reading fails(std::string text) { return err(std::move(text)); }

// The two readings use different units, KiB for the installed memory and bytes for the total, so a
// mix-up would be wrong by a factor of 1024.
struct MaximumCase {
    std::string name;
    Reading installed_kib;
    Reading total_bytes;
    Result<std::uint16_t, std::string> expected;
};
void PrintTo(const MaximumCase& c, std::ostream* os) { *os << c.name; }

class Maximum : public ::testing::TestWithParam<MaximumCase> {};

TEST_P(Maximum, RoundsTheInstalledMemory) {
    const auto& c = GetParam();
    // Records whether the fallback was called: it must be asked when the first reading fails or is
    // zero, and must be left alone otherwise.
    bool second_asked = false;
    auto r = system_memory::maximum_mb({[&] { return c.installed_kib; },
                                        [&] {
                                            second_asked = true;
                                            return c.total_bytes;
                                        }});
    EXPECT_EQ(r, c.expected);
    EXPECT_EQ(second_asked, !c.installed_kib.ok() || *c.installed_kib == 0);
}

const Reading kUnused = fails("not asked");
const std::string kTooLittle = "Для запуска требуется не менее 2 ГБ ОЗУ";

// The reading is cut down to a multiple of 512 MB, then limited to 32768. One KiB under 3 GiB is
// 3071 whole MB and gives 2560; 17044598784 bytes are just under 16255 MB and give 31 * 512 =
// 15872. One KiB under 2 GiB falls to 1536, below the smallest allowed 2048, and becomes an error.
INSTANTIATE_TEST_SUITE_P(
    Readings, Maximum,
    ::testing::Values(
        MaximumCase{"just under 2 GiB", 2097151, kUnused, err(kTooLittle)},
        MaximumCase{"2 GiB", 2097152, kUnused, std::uint16_t{2048}},
        MaximumCase{"just under 3 GiB", 3145727, kUnused, std::uint16_t{2560}},
        MaximumCase{"12 GiB", 12582912, kUnused, std::uint16_t{12288}},
        MaximumCase{"16 GiB", 16777216, kUnused, std::uint16_t{16384}},
        MaximumCase{"32 GiB", 33554432, kUnused, std::uint16_t{32768}},
        MaximumCase{"1 TiB", 1073741824, kUnused, std::uint16_t{32768}},
        MaximumCase{"first fails, total 17044598784 bytes", fails("x"), 17044598784ull, std::uint16_t{15872}},
        MaximumCase{"first gives zero", 0, 4294967296ull, std::uint16_t{4096}},
        MaximumCase{"second below 2 GiB", fails("x"), 1073741824ull, err(kTooLittle)},
        MaximumCase{"both fail", fails("x"), fails("Function not implemented"),
                    err(std::string("Не удалось определить объём ОЗУ: Function not implemented"))}),
    [](const auto& info) {
        std::string n;
        for (char ch : info.param.name) n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return n;
    });

struct LaunchCase {
    std::uint16_t setting;
    std::int32_t minimum_gb;
    std::uint16_t maximum;
    Result<std::uint16_t, std::string> expected;
};
void PrintTo(const LaunchCase& c, std::ostream* os) {
    *os << "setting " << c.setting << ", minimum " << c.minimum_gb << " GB, maximum " << c.maximum;
}

class LaunchMemory : public ::testing::TestWithParam<LaunchCase> {};

TEST_P(LaunchMemory, RaisesToTheMinimumAndCutsToTheMaximum) {
    const auto& c = GetParam();
    EXPECT_EQ(system_memory::launch_memory_mb(c.setting, c.minimum_gb, c.maximum), c.expected);
}

// The minimum is taken as at least 2 GB, so a setting of 1024 with a minimum of -5 gives 2048. A
// setting above the maximum is cut silently, but a minimum above it is an error: 8 GB against 6144
// MB cannot be met, and the limit is shown as 6144 / 1024 = 6.0. The largest 32-bit minimum must
// not overflow when turned into MB.
INSTANTIATE_TEST_SUITE_P(
    Rules, LaunchMemory,
    ::testing::Values(
        LaunchCase{4096, 4, 16384, std::uint16_t{4096}}, LaunchCase{4096, 8, 16384, std::uint16_t{8192}},
        LaunchCase{4096, 0, 16384, std::uint16_t{4096}}, LaunchCase{4096, 1, 16384, std::uint16_t{4096}},
        LaunchCase{1024, -5, 16384, std::uint16_t{2048}}, LaunchCase{16384, 4, 8192, std::uint16_t{8192}},
        LaunchCase{2048, 3, 15872, std::uint16_t{3072}}, LaunchCase{8192, 8, 8192, std::uint16_t{8192}},
        LaunchCase{4096, 8, 6144, err(std::string("Сборке требуется не менее 8 ГБ ОЗУ, доступный предел — 6.0 ГБ"))},
        LaunchCase{4096, 4, 2048, err(std::string("Сборке требуется не менее 4 ГБ ОЗУ, доступный предел — 2.0 ГБ"))},
        LaunchCase{4096, 16, 15872,
                   err(std::string("Сборке требуется не менее 16 ГБ ОЗУ, доступный предел — 15.5 ГБ"))},
        LaunchCase{4096, 2147483647, 32768,
                   err(std::string("Сборке требуется не менее 2147483647 ГБ ОЗУ, доступный предел — 32.0 ГБ"))}));

TEST(RealMachine, ReportsAMaximumWithinTheLimits) {
    auto installed = platform::installed_memory_kib();
    auto total = platform::total_physical_memory_bytes();
    std::cout << "installed memory: " << (installed ? std::to_string(*installed) + " KiB" : installed.error())
              << "; total physical: " << (total ? std::to_string(*total) + " bytes" : total.error()) << "\n";
    // The total is required because it is the fallback; the installed reading may be unavailable
    // on some machines, so its failure is only printed.
    ASSERT_TRUE(total.ok()) << total.error();
    auto r = system_memory::maximum_mb();
    ASSERT_TRUE(r.ok()) << r.error();
    std::cout << "maximum for the game: " << *r << " MB\n";
    EXPECT_EQ(*r % 512, 0);
    EXPECT_GE(*r, 2048);
    EXPECT_LE(*r, 32768);
    if (installed) {
        EXPECT_GE(*installed * 1024, *total);  // the kernel manages at most what is installed
    }
}

}  // namespace
}  // namespace qm
