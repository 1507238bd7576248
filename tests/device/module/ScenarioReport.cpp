/*
 * Keeps named measurements in a sorted map and writes each as one "name=value" line. load reads
 * such a file back into a new report and skips any line that has no '=' or whose value std::stod
 * rejects, so a partly readable file still gives the values it could read.
 */
#include "tests/device/module/ScenarioReport.h"

#include "tests/support/TempDirectory.h"

#include <exception>
#include <sstream>

std::optional<double> ScenarioReport::get(const std::string& name) const
{
    const auto found = m_values.find(name);
    if (found == m_values.end())
        return std::nullopt;
    return found->second;
}

bool ScenarioReport::save(const std::wstring& path) const
{
    std::ostringstream out;
    for (const auto& [name, value] : m_values)
        out << name << "=" << value << "\n";
    return WriteFileBytes(path, out.str());
}

ScenarioReport ScenarioReport::load(const std::wstring& path)
{
    ScenarioReport report;
    std::istringstream in(ReadFileBytes(path));
    std::string line;
    while (std::getline(in, line)) {
        // The split is at the first '=', so a name cannot contain one; the value is everything
        // after it.
        const size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        try {
            report.set(line.substr(0, equals), std::stod(line.substr(equals + 1)));
        } catch (const std::exception&) {
            // A malformed line is left out; the test then misses that value.
        }
    }
    return report;
}
