#pragma once

#include "Mdl_Key.h"

#include <QByteArray>
#include <vector>

namespace tvl::test {

// Codes in byte order: the code of b is b in binary, most significant bit first.
inline KeyTable identityTable(int L = 8)
{
    std::vector<QByteArray> codes;
    for (int b = 0; b < 256; ++b)
        codes.push_back(QByteArray::number(b, 2).rightJustified(L, '0'));
    KeyTable t;
    t.setCodes(codes);
    return t;
}

} // namespace tvl::test
