// Evaluates a compiled formula over the values its scope supplies, with integer or
// floating-point arithmetic, counting each term against the call's budget.
#include "Formula.h"

#include <algorithm>
#include <cmath>

namespace zeb::cam::gic::nodemap {

// Walks a compiled formula's term tree recursively from one index; one instance serves one
// Formula::Evaluate call, with its scope, mode and budget.
class FormulaEvaluator {
public:
    FormulaEvaluator(const Formula& f, FormulaScope& scope, bool integer, Budget& budget)
        : f_(f), scope_(scope), integer_(integer), budget_(budget)
    {
    }

    // Each term costs one budget step and a stack check before its operator is read, so a deep or
    // repetitive formula fails with Error. Operators that may skip an operand, and the one-operand
    // ones, are handled here; the rest go to Function or Binary.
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
                // Only the chosen branch is evaluated, so "X = 0 ? 0 : 100 / X" with X = 0 yields
                // 0 rather than a division error.
                return Eval(t.a).IsTrue() ? Eval(t.b) : Eval(t.c);
            case Op::LogAnd:
                // Logical results are integers 0 or 1 even in floating-point mode; the right side
                // is not evaluated when the left decides.
                return Number::Int(Eval(t.a).IsTrue() && Eval(t.b).IsTrue() ? 1 : 0);
            case Op::LogOr:
                return Number::Int(Eval(t.a).IsTrue() || Eval(t.b).IsTrue() ? 1 : 0);
            case Op::LogNot:
                return Number::Int(Eval(t.a).IsTrue() ? 0 : 1);
            case Op::Neg:
            // NEG(x) compiles to FNeg and shares unary minus; integers negate through uint64_t, so
            // INT64_MIN wraps to itself.
            case Op::FNeg: {
                Number v = Eval(t.a);
                if (v.isFloat) return Number::Float(-v.d);
                return Number::Int(static_cast<int64_t>(0 - static_cast<uint64_t>(v.i)));
            }
            case Op::Plus:
                return Eval(t.a);
            case Op::BitNot:
                // A double operand is rounded by AsInt first, so ~2.6 is ~3, which is -4.
                return Number::Int(~Eval(t.a).AsInt());
            default:
                break;
        }
        // Relies on the order of Op: Sgn and every operator after it are functions, so a new
        // operator must sit on the right side of Sgn.
        if (t.op >= Op::Sgn) return Function(t);
        return Binary(t.op, Eval(t.a), Eval(t.b));
    }

private:
    // The scope is asked first, so a node or constant called PI or E shadows the built-in
    // constants; an unknown name is a FormulaError.
    Number Lookup(const Formula::Term& t)
    {
        Number v;
        if (scope_.Lookup(t.name, t.member, v)) return v;
        if (t.member.empty() && t.name == "PI") return Number::Float(3.14159265358979323846);
        if (t.member.empty() && t.name == "E") return Number::Float(2.71828182845904523536);
        throw FormulaError("unknown name '" + t.name + (t.member.empty() ? "" : "." + t.member) + "' in formula");
    }

    // Doubles are used unless the node is integer and both operands are integers: in integer mode
    // 7 / 2 is 3 but 7 / 2.0 is 3.5.
    bool UseFloat(const Number& a, const Number& b) const { return !integer_ || a.isFloat || b.isFloat; }

    static Number Checked(double v)
    {
        if (std::isnan(v) || std::isinf(v)) throw FormulaError("formula result is not a finite number");
        return Number::Float(v);
    }

    static int64_t Wrap(uint64_t v) { return static_cast<int64_t>(v); }

    // A negative exponent gives 0 except for bases 1 and -1, so 2 ** -1 is 0 and (-1) ** -3 is -1;
    // 0 ** -1 is division by zero. Otherwise square-and-multiply wraps modulo 2^64: 3 ** 5
    // multiplies 3, then 81, giving 243.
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

    // Comparisons read .i directly in integer mode because UseFloat is false only when both
    // operands are integers. Bitwise operators always use AsInt, so 5.6 & 3 is 6 & 3, which is 2.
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
                // Counts outside 0..63 give 0 instead of an undefined shift: 1 << 64 is 0.
                if (n < 0 || n >= 64) return Number::Int(0);
                return Number::Int(Wrap(static_cast<uint64_t>(v) << n));
            }
            case Op::Shr: {
                int64_t v = a.AsInt(), n = b.AsInt();
                // Negative values shift arithmetically by complementing: -8 >> 1 computes ~(7 >>
                // 1), which is -4; counts outside 0..63 give the sign fill.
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
                    // fmod keeps the sign of the dividend: -7 % 3 is -1.
                    return Checked(std::fmod(x, y));
                case Op::Pow:
                    return Checked(std::pow(x, y));
                default:
                    break;
            }
            throw FormulaError("unknown operator in formula");
        }
        // Integer arithmetic runs in uint64_t so overflowing sums and products wrap modulo 2^64
        // instead of being undefined.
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
                // Division by -1 is unsigned negation, so INT64_MIN / -1 wraps to INT64_MIN; other
                // quotients truncate toward zero, -7 / 2 being -3.
                if (b.i == -1) return Number::Int(Wrap(0 - x));
                return Number::Int(a.i / b.i);
            case Op::Mod:
                if (b.i == 0) throw FormulaError("division by zero in formula");
                // x % -1 is always 0, which also sidesteps the INT64_MIN % -1 overflow.
                if (b.i == -1) return Number::Int(0);
                return Number::Int(a.i % b.i);
            case Op::Pow:
                return Number::Int(IntPow(a.i, b.i));
            default:
                break;
        }
        throw FormulaError("unknown operator in formula");
    }

    // SGN and ABS keep an integer operand integer; ROUND and the other functions compute in
    // double, and Evaluate converts the result back in integer mode.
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
                // The optional digit count is clamped to 0..15: ROUND(1.25, 1) scales to 12.5,
                // rounds half away from zero to 13 and gives 1.3.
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

// The result is forced into the mode: a double in floating-point mode; in integer mode AsInt
// rounds, 7 / 3.0 giving 2, and its failure on a non-finite or too large value is rethrown as a
// FormulaError.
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
