// The text rules of ApiError: which server messages the player sees, and how the first letter is upper-cased.
#include <gtest/gtest.h>

#include <ostream>

#include "api/error.hpp"

namespace qm {
namespace {

using api::ApiError;

// One row pairs the raw text given to from_rejected with the complete text expected after trimming
// and upper-casing, so a row checks all steps at once. Both fields are views, which works because
// the rows are built from string literals that live for the whole program.
struct RejectCase {
    std::string_view message;
    std::optional<std::string_view> shown;  // none: the generic connection error
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RejectCase. The quotes make leading and trailing blanks visible in a failure report.
void PrintTo(const RejectCase& c, std::ostream* os) { *os << '"' << c.message << '"'; }

class FromRejected : public ::testing::TestWithParam<RejectCase> {};

TEST_P(FromRejected, KeepsOnlyReadableMessages) {
    auto e = ApiError::from_rejected(GetParam().message);
    if (GetParam().shown) {
        // The comparison with a freshly built rejected error covers the value, the one below
        // covers the wording on its own.
        EXPECT_EQ(e, ApiError::rejected(std::string(*GetParam().shown)));
        EXPECT_EQ(e.text(), *GetParam().shown);
    } else {
        EXPECT_EQ(e, ApiError::connection());
        EXPECT_EQ(e.text(), "Ошибка соединения с сервером");
    }
}

// The generic text is dropped only when it is the whole message, after trimming and without regard
// to case: "  ОШИБКА соединения С СЕРВЕРОМ " gives none, while the last row, which goes on after a
// comma, is kept. The technical markers count wherever they stand in the message.
INSTANTIATE_TEST_SUITE_P(
    Messages, FromRejected,
    ::testing::Values(
        RejectCase{"неверный логин или пароль", "Неверный логин или пароль"},
        RejectCase{"  \t сервер не найден \n", "Сервер не найден"},
        RejectCase{"account banned. Contact Support", "Account banned. Contact Support"},
        RejectCase{"Уже Заглавная", "Уже Заглавная"},
        RejectCase{"", std::nullopt},
        RejectCase{" \u3000\u00A0\t", std::nullopt},  // Unicode blanks only
        RejectCase{"Ошибка соединения с сервером", std::nullopt},
        RejectCase{"  ОШИБКА соединения С СЕРВЕРОМ ", std::nullopt},
        RejectCase{"java.lang.NullPointerException: boom", std::nullopt},
        RejectCase{"Unhandled EXCEPTION in handler", std::nullopt},
        RejectCase{"500 Internal Server Error", std::nullopt},
        RejectCase{"<title>502 Bad Gateway</title>", std::nullopt},
        RejectCase{"504 Gateway Time-out", std::nullopt},
        RejectCase{"Connection refused by upstream", std::nullopt},
        RejectCase{"PostgreSQL store unavailable", std::nullopt},
        RejectCase{"Имя занято в nosqlite", std::nullopt},  // "sql" anywhere, even inside a word
        RejectCase{"ошибка соединения с сервером, попробуйте позже", "Ошибка соединения с сервером, попробуйте позже"}));

struct CapitalCase {
    std::string_view in, out;
};
void PrintTo(const CapitalCase& c, std::ostream* os) { *os << '"' << c.in << "\" -> \"" << c.out << '"'; }

class CapitalizeFirst : public ::testing::TestWithParam<CapitalCase> {};

TEST_P(CapitalizeFirst, TrimsAndUpperCasesTheFirstCharacterOnly) {
    EXPECT_EQ(api::capitalize_first(GetParam().in), GetParam().out);
}

// The first character is a Unicode character, not a byte: "ё" is D1 91 in UTF-8 and "Ё" is D0 81,
// so both bytes change. It may also grow into two letters, as "ß" to "SS" and the ligature in
// "ﬁsh" to "FI". The rest keeps its case, and blank input gives an empty string.
INSTANTIATE_TEST_SUITE_P(Texts, CapitalizeFirst,
                         ::testing::Values(CapitalCase{"", ""}, CapitalCase{"  \t\u00A0 ", ""},
                                           CapitalCase{"  привет, мир  ", "Привет, мир"},
                                           CapitalCase{"ёлка", "Ёлка"}, CapitalCase{"hello World", "Hello World"},
                                           CapitalCase{"ßtraße", "SStraße"}, CapitalCase{"ﬁsh", "FIsh"},
                                           CapitalCase{"1 сервер", "1 сервер"}, CapitalCase{"Already", "Already"},
                                           CapitalCase{"élan", "Élan"}, CapitalCase{"ω", "Ω"}));

// The stream form adds no prefix or kind, so both errors print exactly what text() gives.
TEST(ApiErrorText, DisplayFormIsTheTextItself) {
    std::ostringstream os;
    os << ApiError::connection() << '|' << ApiError::rejected("Неверный пароль");
    EXPECT_EQ(os.str(), "Ошибка соединения с сервером|Неверный пароль");
}

}  // namespace
}  // namespace qm
