#pragma once

// The setter rule of the view models: stores `value` and answers true only when it differs
// from what `field` held, so that observers are told of real changes alone.
template<typename T> bool assignChanged(T &field, const T &value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}
