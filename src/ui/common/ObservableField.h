#pragma once

// A field of a view model that tells its observers when it changes: `name()` reads it;
// `Setter(value)` stores a different value and emits `nameChanged()` (declared with the class's
// signals), while an equal value is not stored again and emits nothing. Follow it with the
// field's initialiser, if any; the access after it is private.
#define COLLOQUIN_OBSERVABLE_FIELD(Type, name, Setter)                                                       \
public:                                                                                                      \
    const Type &name() const                                                                                 \
    {                                                                                                        \
        return m_##name;                                                                                     \
    }                                                                                                        \
    void Setter(const Type &value)                                                                           \
    {                                                                                                        \
        if (m_##name == value)                                                                               \
            return;                                                                                          \
        m_##name = value;                                                                                    \
        Q_EMIT name##Changed();                                                                              \
    }                                                                                                        \
                                                                                                             \
private:                                                                                                     \
    Type m_##name
