// Formulas of the node map's SwissKnife, IntSwissKnife, Converter and IntConverter
// nodes: compiled once when the description is loaded (FormulaParser.cpp), evaluated on
// every read (FormulaEvaluator.cpp). With them, what the whole node map shares (Formula.cpp):
// its errors, its numbers, the budget of one call and numbers read as descriptions write them.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace zeb::cam::gic::nodemap {

// Every failure inside the node map: bad values, refused writes, port failures,
// malformed formulas, hostile descriptions.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A fault of a formula itself (division by zero, unknown name, result out of range),
// as opposed to a fault of a node that the formula reads.
class FormulaError : public Error {
public:
    using Error::Error;
};

// A value of a formula or of a numeric node: a 64-bit integer or a double.
struct Number {
    bool isFloat = false;
    int64_t i = 0;
    double d = 0.0;

    static Number Int(int64_t v);
    static Number Float(double v);
    double AsDouble() const;
    // Integer value; a double is rounded to the nearest integer and must fit in 64 bits.
    int64_t AsInt() const;
    bool IsTrue() const;
};

// Converts a double to int64, rounding to the nearest; throws Error when it is not
// finite or does not fit.
int64_t ToInt64(double v);

// What one evaluation (one call into the node map) may spend: stack, whatever the frame
// sizes of the build, since hostile descriptions nest formulas and references without
// limit; and steps, one for each node entered and one for each formula term evaluated, since
// formulas that use one another can multiply the work of a small description.
class Budget {
public:
    Budget();
    // Throws Error when more than kStackLimit bytes of stack are in use since construction.
    void CheckStack() const;
    // Counts one step; false once more than kMaxSteps were counted.
    bool Step() { return ++steps_ <= kMaxSteps; }
    static constexpr uintptr_t kStackLimit = 256 * 1024;
    static constexpr size_t kMaxSteps = 200000;

private:
    uintptr_t base_;
    size_t steps_ = 0;
};

// Supplies the values of the names a formula uses.
class FormulaScope {
public:
    // `member` is what followed the first '.' of the name ("Min", "Max", "Inc", "Value",
    // an enumeration entry name), empty when there was none. Returns false when the
    // scope does not know the name.
    virtual bool Lookup(const std::string& name, const std::string& member, Number& out) = 0;

protected:
    ~FormulaScope() = default;
};

class Formula {
public:
    // Compiles a formula; throws Error naming the fault and its column.
    static Formula Compile(const std::string& text);

    // Evaluates with integer arithmetic (IntSwissKnife, IntConverter) or with floating
    // point (SwissKnife, Converter). Throws Error on division by zero, unknown names and
    // results that do not fit.
    Number Evaluate(FormulaScope& scope, bool integer, Budget& budget) const;

    bool Empty() const { return root_ < 0; }
    // The names the formula refers to (without members), each once.
    const std::vector<std::string>& Names() const { return names_; }

    // Limits that keep hostile formulas from exhausting the stack.
    static constexpr int kMaxNesting = 64;
    static constexpr int kMaxDepth = 256;
    static constexpr size_t kMaxTerms = 10000;

    enum class Op : uint8_t;
    struct Term;

private:
    friend class FormulaParser;
    friend class FormulaEvaluator;
    std::vector<Term> terms_;
    std::vector<std::string> names_;
    int root_ = -1;
};

enum class Formula::Op : uint8_t {
    Literal,
    Name,
    Neg,
    Plus,
    BitNot,
    LogNot,
    Add,
    Sub,
    Mul,
    Div,
    Mod,
    Pow,
    BitAnd,
    BitOr,
    BitXor,
    Shl,
    Shr,
    Eq,
    Ne,
    Lt,
    Le,
    Gt,
    Ge,
    LogAnd,
    LogOr,
    Cond,
    Sgn,
    FNeg,
    Abs,
    Sin,
    Cos,
    Tan,
    Asin,
    Acos,
    Atan,
    Exp,
    Ln,
    Lg,
    Sqrt,
    Trunc,
    Floor,
    Ceil,
    Round
};

struct Formula::Term {
    Op op = Op::Literal;
    Number value;
    std::string name;
    std::string member;
    int a = -1, b = -1, c = -1;
};

// The text without leading and trailing blanks (space, tab, CR, LF).
std::string Trim(const std::string& s);
// Parses an integer as descriptions write it: decimal, or hexadecimal with 0x, with an
// optional sign and surrounding blanks. Returns false when the text is not one.
bool ParseInt(const std::string& text, int64_t& out);
// Parses a floating-point value (or an integer) in the C locale's form.
bool ParseDouble(const std::string& text, double& out);
// Unsigned digits in `base` (10 or 16), all of [first, last), to a 64-bit value; false when
// there are none, one is not a digit or the value does not fit. Hexadecimal values above 2^63
// are kept whole, for a two's-complement reading (registers print masks such as
// 0xFFFFFFFFFFFFFFFF). Shared by ParseInt and the formula parser.
bool ParseUnsignedDigits(const char* first, const char* last, int base, uint64_t& out);

}  // namespace zeb::cam::gic::nodemap
