// A test source that uses std::vector without including <vector> or the test framework's header:
// it compiles only after the test framework's header, which its build includes before each source.
#include <cstddef>

std::size_t GtestFirstLeansOnFrameworkCount() { return std::vector<int>(3).size(); }
