// Compiles a formula's text into terms: a recursive-descent parser over the operators,
// numbers, names (with their members) and functions that SwissKnife and converter formulas
// use, with the limits on length and nesting that keep a hostile formula small.
#include "Formula.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_set>

namespace zeb::cam::gic::nodemap {

namespace {

bool IsIdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }

bool IsIdentChar(char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

// Recursive-descent parser, lowest precedence first:
// ?:, ||, &&, |, ^, &, = <>, < <= > >=, << >>, + -, * / %, unary - + ~ !, **, primary.
class FormulaParser {
public:
    FormulaParser(const std::string& text, Formula& f) : text_(text), f_(f) {}

    // Parses the whole text; anything left after the top expression, such as the ')' of "1)", is
    // an error.
    void Parse()
    {
        int root = Expression();
        SkipBlanks();
        if (pos_ < text_.size()) Fail("unexpected '" + std::string(1, text_[pos_]) + "'");
        f_.root_ = root;
    }

private:
    // Counts active Expression and Unary calls (parentheses, conditionals, function arguments,
    // unary chains) to bound the parser's recursion; the destructor undoes the count even when
    // Fail throws.
    struct Nest {
        explicit Nest(FormulaParser& p) : p_(p)
        {
            if (++p_.nesting_ > Formula::kMaxNesting) p_.Fail("formula is nested too deeply");
        }
        ~Nest() { --p_.nesting_; }
        FormulaParser& p_;
    };

    // Columns count from 1; callers failing on a whole token move pos_ back to its start first.
    [[noreturn]] void Fail(const std::string& what) const
    {
        throw Error(what + " at column " + std::to_string(pos_ + 1));
    }

    void SkipBlanks()
    {
        // strchr also finds the string's terminating NUL, so without the last test a NUL byte
        // would pass for a blank.
        while (pos_ < text_.size() && std::strchr(" \t\r\n", text_[pos_]) != nullptr && text_[pos_] != '\0')
            ++pos_;
    }

    // Consumes `token` when it comes next (after blanks).
    bool Accept(const char* token)
    {
        SkipBlanks();
        size_t n = std::strlen(token);
        // compare clips the count at the end of the text, so a token longer than what is left
        // never matches.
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

    // Bounds the number of terms and the tree depth, a leaf being 1 and each operator one more
    // than its deepest operand. The depth limit matters on its own because loops such as Additive
    // build "1+1+...+1" left-deep without nesting the parser, while the evaluator recurses once
    // per level.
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

    // A conditional is right-associative, since both branches are whole expressions: "a ? b : c ?
    // d : e" is a ? b : (c ? d : e).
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
        // The Peek keeps the first '|' of "||" from being read as bitwise or, which would leave
        // the second '|' unparsable.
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
        // The same guard for '&' and "&&".
        while (!Peek("&&") && Accept("&"))
            l = Make(Formula::Op::BitAnd, l, Equality());
        return l;
    }

    int Equality()
    {
        int l = Relational();
        for (;;) {
            // "<>" and "!=" both mean not equal, "==" and "=" both mean equal; two-character forms
            // are tried first so "==" is not read as '=' and a stray '='.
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
            // Stops at "<>" so it reaches Equality as not-equal instead of '<' then '>', and at
            // shifts so '<' and '>' never take half of them.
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
        // Binary levels loop and group to the left: 8 - 2 - 1 is (8 - 2) - 1.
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
            // Keeps '*' from taking the first half of a power operator.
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

    // Prefix operators apply right to left, and ** binds tighter than a prefix on its left and
    // groups to the right: -2 ** 2 is -4, and 2 ** 3 ** 2 is 2 ** 9 = 512.
    int Unary()
    {
        Nest nest(*this);
        if (Accept("-")) return Make(Formula::Op::Neg, Unary());
        if (Accept("+")) return Make(Formula::Op::Plus, Unary());
        if (Accept("~")) return Make(Formula::Op::BitNot, Unary());
        // The '!' of "!=" is not taken as logical not.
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
        // A number may start with a point when a digit follows, as in ".5"; a lone '.' is an
        // error.
        if (IsDigit(c) || (c == '.' && pos_ + 1 < text_.size() && IsDigit(text_[pos_ + 1]))) return NumberLiteral();
        if (IsIdentStart(c)) return NameOrCall();
        Fail("unexpected '" + std::string(1, c) + "'");
    }

    int NumberLiteral()
    {
        size_t start = pos_;
        Formula::Term t;
        // Hexadecimal literals are integers; values above 2^63 wrap, so 0xFFFFFFFFFFFFFFFF is -1,
        // and "0x" without digits fails at the literal's start.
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
        // An exponent is taken only when digits follow it and makes the literal a double: 1e5 is
        // 100000.0, while in "2e" the 'e' is left for Parse to reject.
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
            // Doubles must be finite: 1e999 is refused.
            if (!ParseDouble(literal, d) || !std::isfinite(d)) {
                pos_ = start;
                Fail("malformed number");
            }
            t.value = Number::Float(d);
        } else {
            int64_t v = 0;
            // An integer ParseInt refuses is reported as out of range and never retried as a
            // double.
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

    // The member is everything after the first '.', further dots included: "Mode.Entry.Auto" gives
    // name Mode and member Entry.Auto. A bare name followed by '(' is a call; each name enters
    // names_ once, in order of first use.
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

    // Function names match exactly and in upper case, so sin(x) is unknown. Only ROUND takes a
    // second argument; a comma elsewhere fails on the missing ')'.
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
        // Cannot fail, since NameOrCall saw '(' with Peek.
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

// NUL characters are refused before parsing. Blank text fails in Primary with "unexpected end of
// formula", so a formula Compile returns always has a root.
Formula Formula::Compile(const std::string& text)
{
    Formula f;
    if (text.find('\0') != std::string::npos) throw Error("formula contains a NUL character");
    FormulaParser(text, f).Parse();
    return f;
}

}  // namespace zeb::cam::gic::nodemap
