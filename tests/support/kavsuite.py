"""How the script-run test suites report to CTest."""

import sys
import unittest

# CTest's SKIP_RETURN_CODE for the suites.
SKIPPED = 77


def run(suite):
    """Runs `suite` verbosely; 1 when a test failed, SKIPPED when every test
    was skipped, else 0."""
    result = unittest.TextTestRunner(stream=sys.stdout, verbosity=2).run(suite)
    if not result.wasSuccessful():
        return 1
    if result.skipped and len(result.skipped) >= result.testsRun:
        return SKIPPED
    return 0
