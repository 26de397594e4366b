#!/usr/bin/env python3
"""Counts test cases from the logs of one test run and prints 'N passed, N failed'.

Arguments: files, each either a CTest LastTest.log (GoogleTest programs: their own
case counts are used; a program that failed without reporting cases counts as one
failure) or a file of 'NAME passed|failed' lines written by scripts/test for
everything else (fuzzers, Python tests, build steps).
"""
import re
import sys

passed = failed = 0
failures = []


def count_ctest_log(text):
    global passed, failed
    # A test's block, by name (CTest's log holds one per test).
    last = {}
    for block in re.split(r'\n(?=\d+/\d+ Testing: )', text):
        m = re.match(r'\d+/\d+ Testing: (\S+)', block)
        if m:
            last[m.group(1)] = block
    for name, block in last.items():
        ok = 'Test Passed.' in block
        cases_passed = sum(int(x) for x in re.findall(r'\[  PASSED  \] (\d+) tests?\.', block))
        cases_failed = sum(int(x) for x in re.findall(r'\[  FAILED  \] (\d+) tests?, listed below', block))
        if cases_passed or cases_failed:
            passed += cases_passed
            failed += cases_failed
            if not ok and cases_failed == 0:
                failed += 1  # crashed or leaked after the cases ran
                failures.append(name)
            elif cases_failed:
                failures.append(name)
        elif ok:
            passed += 1
        else:
            failed += 1
            failures.append(name)


for path in sys.argv[1:]:
    try:
        text = open(path, encoding='utf-8', errors='replace').read()
    except OSError:
        continue
    if 'Testing: ' in text and 'Test time' in text:
        count_ctest_log(text)
        continue
    for line in text.splitlines():
        m = re.match(r'(.+) (passed|failed)(?: (\d+))?$', line.strip())
        if not m:
            continue
        n = int(m.group(3) or 1)
        if m.group(2) == 'passed':
            passed += n
        else:
            failed += n
            failures.append(m.group(1))

if failures:
    print('failed: ' + ', '.join(failures))
print(f'{passed} passed, {failed} failed')
sys.exit(1 if failed or passed == 0 else 0)
