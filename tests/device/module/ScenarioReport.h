#pragma once

#include <map>
#include <optional>
#include <string>

// What a child scenario measured, handed to the test as "name=value" lines in
// a file, so that the test, not the child, judges the numbers.
class ScenarioReport
{
  public:
    static constexpr const wchar_t* FileName = L"report.txt";

    void set(const std::string& name, double value) { m_values[name] = value; }
    std::optional<double> get(const std::string& name) const;

    bool save(const std::wstring& path) const;
    // An empty report when the file is missing.
    static ScenarioReport load(const std::wstring& path);

  private:
    std::map<std::string, double> m_values;
};
