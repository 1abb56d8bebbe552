// What "--help" and "--version" print.
#pragma once

#include <string>
#include <vector>

// "--help" or "--version" among the parameters (not as the file after "/f"); empty otherwise.
std::string InformationRequest(const std::vector<std::string>& parameters);

std::string UsageText();
std::string VersionText();
