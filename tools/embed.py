#!/usr/bin/env python3
"""Turns a file into a C++ byte constant: embed.py SYMBOL INPUT OUT_CPP OUT_H."""
import sys

symbol, source, out_cpp, out_h = sys.argv[1:5]
data = open(source, 'rb').read()
with open(out_h, 'w') as h:
    h.write('#pragma once\n// Made by the build from %s.\n#include <cstddef>\n\n' % source.split('/')[-1])
    h.write('namespace pictavo::embedded {\n')
    h.write('extern const unsigned char %s[];\nextern const std::size_t %sSize;\n}\n' % (symbol, symbol))
with open(out_cpp, 'w') as c:
    c.write('#include "pictavo/embedded/%s.h"\n\nnamespace pictavo::embedded {\n' % symbol)
    c.write('alignas(16) extern const unsigned char %s[] = {\n' % symbol)
    for i in range(0, len(data), 24):
        c.write(','.join(str(b) for b in data[i:i + 24]) + ',\n')
    c.write('};\nextern const std::size_t %sSize = %d;\n}\n' % (symbol, len(data)))
