#pragma once

#include <QString>

// A fresh identifier: an upper-case UUID without braces, the form every stored id takes.
QString newId();
