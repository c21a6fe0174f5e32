#include "Formula.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <unordered_set>

namespace zeb::cam::gic::nodemap {

Number Number::Int(int64_t v)
{
    Number n;
    n.i = v;
    n.d = static_cast<double>(v);
    return n;
}

Number Number::Float(double v)
{
    Number n;
    n.isFloat = true;
    n.d = v;
    return n;
}

double Number::AsDouble() const { return isFloat ? d : static_cast<double>(i); }

int64_t Number::AsInt() const { return isFloat ? ToInt64(d) : i; }

bool Number::IsTrue() const { return isFloat ? d != 0.0 : i != 0; }

int64_t ToInt64(double v)
{
    if (!std::isfinite(v)) throw Error("value is not a finite number");
    double r = std::round(v);
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    if (r >= 9223372036854775808.0 || r < -9223372036854775808.0) throw Error("value does not fit in 64 bits");
    return static_cast<int64_t>(r);
}

// Frame addresses rather than addresses of locals: a sanitizer may move locals to a heap of
// its own (AddressSanitizer's fake stacks), frames stay on the thread's stack.
Budget::Budget() { base_ = reinterpret_cast<uintptr_t>(__builtin_frame_address(0)); }

void Budget::CheckStack() const
{
    uintptr_t now = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    uintptr_t used = base_ > now ? base_ - now : now - base_;
    if (used > kStackLimit) throw Error("evaluation nests too deeply");
}

std::string Trim(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return std::string();
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

namespace {

bool IsIdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }

bool IsIdentChar(char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Unsigned hexadecimal or decimal digits to int64 with two's-complement wrap for
// hexadecimal values above 2^63 (registers print masks such as 0xFFFFFFFFFFFFFFFF).
bool ParseUnsignedDigits(const char* first, const char* last, int base, uint64_t& out)
{
    if (first == last) return false;
    auto r = std::from_chars(first, last, out, base);
    return r.ec == std::errc() && r.ptr == last;
}

}  // namespace

bool ParseInt(const std::string& text, int64_t& out)
{
    std::string t = Trim(text);
    if (t.empty()) return false;
    const char* p = t.data();
    const char* end = p + t.size();
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    uint64_t magnitude = 0;
    if (end - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        if (!ParseUnsignedDigits(p + 2, end, 16, magnitude)) return false;
    } else {
        if (!ParseUnsignedDigits(p, end, 10, magnitude)) return false;
        if (!negative && magnitude > static_cast<uint64_t>(INT64_MAX)) return false;
        if (negative && magnitude > static_cast<uint64_t>(INT64_MAX) + 1) return false;
    }
    out = static_cast<int64_t>(negative ? 0 - magnitude : magnitude);
    return true;
}

bool ParseDouble(const std::string& text, double& out)
{
    std::string t = Trim(text);
    if (t.empty()) return false;
    int64_t asInt = 0;
    if (ParseInt(t, asInt)) {
        out = static_cast<double>(asInt);
        return true;
    }
    const char* p = t.data();
    const char* end = p + t.size();
    if (*p == '+') ++p;
    auto r = std::from_chars(p, end, out);
    return r.ec == std::errc() && r.ptr == end;
}

// Recursive-descent parser, lowest precedence first:
// ?:, ||, &&, |, ^, &, = <>, < <= > >=, << >>, + -, * / %, unary - + ~ !, **, primary.
class FormulaParser {
public:
    FormulaParser(const std::string& text, Formula& f) : text_(text), f_(f) {}

    void Parse()
    {
        int root = Expression();
        SkipBlanks();
        if (pos_ < text_.size()) Fail("unexpected '" + std::string(1, text_[pos_]) + "'");
        f_.root_ = root;
    }

private:
    struct Nest {
        explicit Nest(FormulaParser& p) : p_(p)
        {
            if (++p_.nesting_ > Formula::kMaxNesting) p_.Fail("formula is nested too deeply");
        }
        ~Nest() { --p_.nesting_; }
        FormulaParser& p_;
    };

    [[noreturn]] void Fail(const std::string& what) const
    {
        throw Error(what + " at column " + std::to_string(pos_ + 1));
    }

    void SkipBlanks()
    {
        while (pos_ < text_.size() && std::strchr(" \t\r\n", text_[pos_]) != nullptr && text_[pos_] != '\0')
            ++pos_;
    }

    // Consumes `token` when it comes next (after blanks).
    bool Accept(const char* token)
    {
        SkipBlanks();
        size_t n = std::strlen(token);
        if (text_.compare(pos_, n, token) == 0) {
            pos_ += n;
            return true;
        }
        return false;
    }

    bool Peek(const char* token)
    {
        SkipBlanks();
        return text_.compare(pos_, std::strlen(token), token) == 0;
    }

    int Depth(int t) const { return t < 0 ? 0 : depth_[static_cast<size_t>(t)]; }

    int Add(Formula::Term term)
    {
        if (f_.terms_.size() >= Formula::kMaxTerms) Fail("formula is too long");
        int d = 1 + std::max({Depth(term.a), Depth(term.b), Depth(term.c)});
        if (d > Formula::kMaxDepth) Fail("formula is nested too deeply");
        f_.terms_.push_back(std::move(term));
        depth_.push_back(d);
        return static_cast<int>(f_.terms_.size() - 1);
    }

    int Make(Formula::Op op, int a, int b = -1, int c = -1)
    {
        Formula::Term t;
        t.op = op;
        t.a = a;
        t.b = b;
        t.c = c;
        return Add(std::move(t));
    }

    int Expression()
    {
        Nest nest(*this);
        int cond = LogicalOr();
        if (Accept("?")) {
            int yes = Expression();
            if (!Accept(":")) Fail("expected ':'");
            int no = Expression();
            return Make(Formula::Op::Cond, cond, yes, no);
        }
        return cond;
    }

    int LogicalOr()
    {
        int l = LogicalAnd();
        while (Accept("||"))
            l = Make(Formula::Op::LogOr, l, LogicalAnd());
        return l;
    }

    int LogicalAnd()
    {
        int l = BitOr();
        while (Accept("&&"))
            l = Make(Formula::Op::LogAnd, l, BitOr());
        return l;
    }

    int BitOr()
    {
        int l = BitXor();
        while (!Peek("||") && Accept("|"))
            l = Make(Formula::Op::BitOr, l, BitXor());
        return l;
    }

    int BitXor()
    {
        int l = BitAnd();
        while (Accept("^"))
            l = Make(Formula::Op::BitXor, l, BitAnd());
        return l;
    }

    int BitAnd()
    {
        int l = Equality();
        while (!Peek("&&") && Accept("&"))
            l = Make(Formula::Op::BitAnd, l, Equality());
        return l;
    }

    int Equality()
    {
        int l = Relational();
        for (;;) {
            if (Accept("<>") || Accept("!="))
                l = Make(Formula::Op::Ne, l, Relational());
            else if (Accept("==") || Accept("="))
                l = Make(Formula::Op::Eq, l, Relational());
            else
                return l;
        }
    }

    int Relational()
    {
        int l = Shift();
        for (;;) {
            if (Peek("<<") || Peek(">>") || Peek("<>")) return l;
            if (Accept("<="))
                l = Make(Formula::Op::Le, l, Shift());
            else if (Accept(">="))
                l = Make(Formula::Op::Ge, l, Shift());
            else if (Accept("<"))
                l = Make(Formula::Op::Lt, l, Shift());
            else if (Accept(">"))
                l = Make(Formula::Op::Gt, l, Shift());
            else
                return l;
        }
    }

    int Shift()
    {
        int l = Additive();
        for (;;) {
            if (Accept("<<"))
                l = Make(Formula::Op::Shl, l, Additive());
            else if (Accept(">>"))
                l = Make(Formula::Op::Shr, l, Additive());
            else
                return l;
        }
    }

    int Additive()
    {
        int l = Multiplicative();
        for (;;) {
            if (Accept("+"))
                l = Make(Formula::Op::Add, l, Multiplicative());
            else if (Accept("-"))
                l = Make(Formula::Op::Sub, l, Multiplicative());
            else
                return l;
        }
    }

    int Multiplicative()
    {
        int l = Unary();
        for (;;) {
            if (Peek("**")) return l;
            if (Accept("*"))
                l = Make(Formula::Op::Mul, l, Unary());
            else if (Accept("/"))
                l = Make(Formula::Op::Div, l, Unary());
            else if (Accept("%"))
                l = Make(Formula::Op::Mod, l, Unary());
            else
                return l;
        }
    }

    int Unary()
    {
        Nest nest(*this);
        if (Accept("-")) return Make(Formula::Op::Neg, Unary());
        if (Accept("+")) return Make(Formula::Op::Plus, Unary());
        if (Accept("~")) return Make(Formula::Op::BitNot, Unary());
        if (!Peek("!=") && Accept("!")) return Make(Formula::Op::LogNot, Unary());
        int base = Primary();
        if (Accept("**")) return Make(Formula::Op::Pow, base, Unary());
        return base;
    }

    int Primary()
    {
        SkipBlanks();
        if (pos_ >= text_.size()) Fail("unexpected end of formula");
        char c = text_[pos_];
        if (c == '(') {
            ++pos_;
            int inner = Expression();
            if (!Accept(")")) Fail("expected ')'");
            return inner;
        }
        if (IsDigit(c) || (c == '.' && pos_ + 1 < text_.size() && IsDigit(text_[pos_ + 1]))) return NumberLiteral();
        if (IsIdentStart(c)) return NameOrCall();
        Fail("unexpected '" + std::string(1, c) + "'");
    }

    int NumberLiteral()
    {
        size_t start = pos_;
        Formula::Term t;
        if (text_.compare(pos_, 2, "0x") == 0 || text_.compare(pos_, 2, "0X") == 0) {
            pos_ += 2;
            size_t digits = pos_;
            while (pos_ < text_.size() && IsHexDigit(text_[pos_]))
                ++pos_;
            uint64_t v = 0;
            const char* b = text_.data() + digits;
            if (!ParseUnsignedDigits(b, text_.data() + pos_, 16, v)) {
                pos_ = start;
                Fail("malformed hexadecimal number");
            }
            t.value = Number::Int(static_cast<int64_t>(v));
            return Add(std::move(t));
        }
        bool isFloat = false;
        while (pos_ < text_.size() && IsDigit(text_[pos_]))
            ++pos_;
        if (pos_ < text_.size() && text_[pos_] == '.') {
            isFloat = true;
            ++pos_;
            while (pos_ < text_.size() && IsDigit(text_[pos_]))
                ++pos_;
        }
        if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
            size_t e = pos_ + 1;
            if (e < text_.size() && (text_[e] == '+' || text_[e] == '-')) ++e;
            if (e < text_.size() && IsDigit(text_[e])) {
                isFloat = true;
                pos_ = e;
                while (pos_ < text_.size() && IsDigit(text_[pos_]))
                    ++pos_;
            }
        }
        std::string literal = text_.substr(start, pos_ - start);
        if (isFloat) {
            double d = 0;
            if (!ParseDouble(literal, d) || !std::isfinite(d)) {
                pos_ = start;
                Fail("malformed number");
            }
            t.value = Number::Float(d);
        } else {
            int64_t v = 0;
            if (!ParseInt(literal, v)) {
                pos_ = start;
                Fail("number out of range");
            }
            t.value = Number::Int(v);
        }
        return Add(std::move(t));
    }

    struct Function {
        const char* name;
        Formula::Op op;
    };

    int NameOrCall()
    {
        size_t start = pos_;
        while (pos_ < text_.size() && IsIdentChar(text_[pos_]))
            ++pos_;
        std::string name = text_.substr(start, pos_ - start);
        std::string member;
        if (pos_ + 1 < text_.size() && text_[pos_] == '.' && IsIdentStart(text_[pos_ + 1])) {
            size_t m = ++pos_;
            while (pos_ < text_.size() && (IsIdentChar(text_[pos_]) || text_[pos_] == '.'))
                ++pos_;
            member = text_.substr(m, pos_ - m);
        }
        if (member.empty() && Peek("(")) return Call(name, start);

        Formula::Term t;
        t.op = Formula::Op::Name;
        t.name = name;
        t.member = member;
        if (namesSeen_.insert(name).second) f_.names_.push_back(name);
        return Add(std::move(t));
    }

    int Call(const std::string& name, size_t start)
    {
        static const Function functions[] = {
            {"SGN", Formula::Op::Sgn},   {"NEG", Formula::Op::FNeg},    {"ABS", Formula::Op::Abs},
            {"SIN", Formula::Op::Sin},   {"COS", Formula::Op::Cos},     {"TAN", Formula::Op::Tan},
            {"ASIN", Formula::Op::Asin}, {"ACOS", Formula::Op::Acos},   {"ATAN", Formula::Op::Atan},
            {"EXP", Formula::Op::Exp},   {"LN", Formula::Op::Ln},       {"LG", Formula::Op::Lg},
            {"SQRT", Formula::Op::Sqrt}, {"TRUNC", Formula::Op::Trunc}, {"FLOOR", Formula::Op::Floor},
            {"CEIL", Formula::Op::Ceil}, {"ROUND", Formula::Op::Round},
        };
        const Function* fn = nullptr;
        for (const Function& f : functions)
            if (name == f.name) fn = &f;
        if (fn == nullptr) {
            pos_ = start;
            Fail("unknown function '" + name + "'");
        }
        Accept("(");
        int a = Expression();
        int b = -1;
        if (fn->op == Formula::Op::Round && Accept(",")) b = Expression();
        if (!Accept(")")) Fail("expected ')'");
        return Make(fn->op, a, b);
    }

    const std::string& text_;
    Formula& f_;
    size_t pos_ = 0;
    int nesting_ = 0;
    std::vector<int> depth_;
    std::unordered_set<std::string> namesSeen_;  // f_.names_, for a look-up that is not linear
};

Formula Formula::Compile(const std::string& text)
{
    Formula f;
    if (text.find('\0') != std::string::npos) throw Error("formula contains a NUL character");
    FormulaParser(text, f).Parse();
    return f;
}

class FormulaEvaluator {
public:
    FormulaEvaluator(const Formula& f, FormulaScope& scope, bool integer, Budget& budget)
        : f_(f), scope_(scope), integer_(integer), budget_(budget)
    {
    }

    Number Eval(int index)
    {
        if (!budget_.Step())
            throw Error("evaluating a formula takes more than " + std::to_string(Budget::kMaxSteps) +
                        " steps (nodes and formula terms)");
        budget_.CheckStack();
        const Formula::Term& t = f_.terms_[static_cast<size_t>(index)];
        using Op = Formula::Op;
        switch (t.op) {
            case Op::Literal:
                return t.value;
            case Op::Name:
                return Lookup(t);
            case Op::Cond:
                return Eval(t.a).IsTrue() ? Eval(t.b) : Eval(t.c);
            case Op::LogAnd:
                return Number::Int(Eval(t.a).IsTrue() && Eval(t.b).IsTrue() ? 1 : 0);
            case Op::LogOr:
                return Number::Int(Eval(t.a).IsTrue() || Eval(t.b).IsTrue() ? 1 : 0);
            case Op::LogNot:
                return Number::Int(Eval(t.a).IsTrue() ? 0 : 1);
            case Op::Neg:
            case Op::FNeg: {
                Number v = Eval(t.a);
                if (v.isFloat) return Number::Float(-v.d);
                return Number::Int(static_cast<int64_t>(0 - static_cast<uint64_t>(v.i)));
            }
            case Op::Plus:
                return Eval(t.a);
            case Op::BitNot:
                return Number::Int(~Eval(t.a).AsInt());
            default:
                break;
        }
        if (t.op >= Op::Sgn) return Function(t);
        return Binary(t.op, Eval(t.a), Eval(t.b));
    }

private:
    Number Lookup(const Formula::Term& t)
    {
        Number v;
        if (scope_.Lookup(t.name, t.member, v)) return v;
        if (t.member.empty() && t.name == "PI") return Number::Float(3.14159265358979323846);
        if (t.member.empty() && t.name == "E") return Number::Float(2.71828182845904523536);
        throw FormulaError("unknown name '" + t.name + (t.member.empty() ? "" : "." + t.member) + "' in formula");
    }

    bool UseFloat(const Number& a, const Number& b) const { return !integer_ || a.isFloat || b.isFloat; }

    static Number Checked(double v)
    {
        if (std::isnan(v) || std::isinf(v)) throw FormulaError("formula result is not a finite number");
        return Number::Float(v);
    }

    static int64_t Wrap(uint64_t v) { return static_cast<int64_t>(v); }

    static int64_t IntPow(int64_t base, int64_t exp)
    {
        if (exp < 0) {
            if (base == 0) throw FormulaError("division by zero in formula");
            if (base == 1) return 1;
            if (base == -1) return (exp % 2 == 0) ? 1 : -1;
            return 0;
        }
        uint64_t result = 1;
        uint64_t b = static_cast<uint64_t>(base);
        uint64_t e = static_cast<uint64_t>(exp);
        while (e != 0) {
            if (e & 1u) result *= b;
            b *= b;
            e >>= 1;
        }
        return Wrap(result);
    }

    Number Binary(Formula::Op op, const Number& a, const Number& b)
    {
        using Op = Formula::Op;
        switch (op) {
            case Op::Eq:
                return Number::Int(UseFloat(a, b) ? a.AsDouble() == b.AsDouble() : a.i == b.i);
            case Op::Ne:
                return Number::Int(UseFloat(a, b) ? a.AsDouble() != b.AsDouble() : a.i != b.i);
            case Op::Lt:
                return Number::Int(UseFloat(a, b) ? a.AsDouble() < b.AsDouble() : a.i < b.i);
            case Op::Le:
                return Number::Int(UseFloat(a, b) ? a.AsDouble() <= b.AsDouble() : a.i <= b.i);
            case Op::Gt:
                return Number::Int(UseFloat(a, b) ? a.AsDouble() > b.AsDouble() : a.i > b.i);
            case Op::Ge:
                return Number::Int(UseFloat(a, b) ? a.AsDouble() >= b.AsDouble() : a.i >= b.i);
            case Op::BitAnd:
                return Number::Int(a.AsInt() & b.AsInt());
            case Op::BitOr:
                return Number::Int(a.AsInt() | b.AsInt());
            case Op::BitXor:
                return Number::Int(a.AsInt() ^ b.AsInt());
            case Op::Shl: {
                int64_t v = a.AsInt(), n = b.AsInt();
                if (n < 0 || n >= 64) return Number::Int(0);
                return Number::Int(Wrap(static_cast<uint64_t>(v) << n));
            }
            case Op::Shr: {
                int64_t v = a.AsInt(), n = b.AsInt();
                if (n < 0 || n >= 64) return Number::Int(v < 0 ? -1 : 0);
                if (v >= 0) return Number::Int(v >> n);
                return Number::Int(~(~v >> n));
            }
            default:
                break;
        }
        if (UseFloat(a, b)) {
            double x = a.AsDouble(), y = b.AsDouble();
            switch (op) {
                case Op::Add:
                    return Checked(x + y);
                case Op::Sub:
                    return Checked(x - y);
                case Op::Mul:
                    return Checked(x * y);
                case Op::Div:
                    if (y == 0.0) throw FormulaError("division by zero in formula");
                    return Checked(x / y);
                case Op::Mod:
                    if (y == 0.0) throw FormulaError("division by zero in formula");
                    return Checked(std::fmod(x, y));
                case Op::Pow:
                    return Checked(std::pow(x, y));
                default:
                    break;
            }
            throw FormulaError("unknown operator in formula");
        }
        uint64_t x = static_cast<uint64_t>(a.i), y = static_cast<uint64_t>(b.i);
        switch (op) {
            case Op::Add:
                return Number::Int(Wrap(x + y));
            case Op::Sub:
                return Number::Int(Wrap(x - y));
            case Op::Mul:
                return Number::Int(Wrap(x * y));
            case Op::Div:
                if (b.i == 0) throw FormulaError("division by zero in formula");
                if (b.i == -1) return Number::Int(Wrap(0 - x));
                return Number::Int(a.i / b.i);
            case Op::Mod:
                if (b.i == 0) throw FormulaError("division by zero in formula");
                if (b.i == -1) return Number::Int(0);
                return Number::Int(a.i % b.i);
            case Op::Pow:
                return Number::Int(IntPow(a.i, b.i));
            default:
                break;
        }
        throw FormulaError("unknown operator in formula");
    }

    Number Function(const Formula::Term& t)
    {
        using Op = Formula::Op;
        Number v = Eval(t.a);
        switch (t.op) {
            case Op::Sgn:
                if (v.isFloat) return Number::Float(v.d > 0 ? 1.0 : v.d < 0 ? -1.0 : 0.0);
                return Number::Int(v.i > 0 ? 1 : v.i < 0 ? -1 : 0);
            case Op::Abs:
                if (v.isFloat) return Number::Float(std::fabs(v.d));
                return Number::Int(v.i < 0 ? Wrap(0 - static_cast<uint64_t>(v.i)) : v.i);
            case Op::Round: {
                int64_t digits = t.b >= 0 ? Eval(t.b).AsInt() : 0;
                digits = std::max<int64_t>(0, std::min<int64_t>(digits, 15));
                double scale = std::pow(10.0, static_cast<double>(digits));
                return Checked(std::round(v.AsDouble() * scale) / scale);
            }
            default:
                break;
        }
        double x = v.AsDouble();
        switch (t.op) {
            case Op::Sin:
                return Checked(std::sin(x));
            case Op::Cos:
                return Checked(std::cos(x));
            case Op::Tan:
                return Checked(std::tan(x));
            case Op::Asin:
                return Checked(std::asin(x));
            case Op::Acos:
                return Checked(std::acos(x));
            case Op::Atan:
                return Checked(std::atan(x));
            case Op::Exp:
                return Checked(std::exp(x));
            case Op::Ln:
                return Checked(std::log(x));
            case Op::Lg:
                return Checked(std::log10(x));
            case Op::Sqrt:
                return Checked(std::sqrt(x));
            case Op::Trunc:
                return Checked(std::trunc(x));
            case Op::Floor:
                return Checked(std::floor(x));
            case Op::Ceil:
                return Checked(std::ceil(x));
            default:
                break;
        }
        throw FormulaError("unknown function in formula");
    }

    const Formula& f_;
    FormulaScope& scope_;
    bool integer_;
    Budget& budget_;
};

Number Formula::Evaluate(FormulaScope& scope, bool integer, Budget& budget) const
{
    if (root_ < 0) throw FormulaError("empty formula");
    Number r = FormulaEvaluator(*this, scope, integer, budget).Eval(root_);
    if (!integer) return Number::Float(r.AsDouble());
    try {
        return Number::Int(r.AsInt());
    } catch (const Error& e) {
        throw FormulaError(std::string("formula result: ") + e.what());
    }
}

}  // namespace zeb::cam::gic::nodemap
