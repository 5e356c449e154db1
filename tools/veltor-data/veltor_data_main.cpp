// veltor-data: plots, converts and summarises the data files of the VELTOR data logger.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/veltor-data/DataTool.h"

int main(int argc, char** argv) {
  return veltor::data::runDataTool(std::vector<std::string>(argv + 1, argv + argc), stdout, stderr);
}
