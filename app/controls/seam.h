// The one instance of a replaceable service: the real implementation, unless a test has put another in its place.
#pragma once

template <class Interface, class Real>
class CSeam {
public:
    static Interface& Get()
    {
        static Real real;
        return s_pReplacement != nullptr ? *s_pReplacement : real;
    }
    // Null puts the real implementation back. The caller keeps ownership.
    static void Replace(Interface* replacement) { s_pReplacement = replacement; }

private:
    static inline Interface* s_pReplacement = nullptr;
};
