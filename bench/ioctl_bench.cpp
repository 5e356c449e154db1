// What the ppdev backend adds to every port access: one ioctl round trip into the kernel. On a
// descriptor that refuses PPRSTATUS the kernel turns it away at once, so this is a lower bound.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

void refusedStatusIoctl(benchmark::State& state) {
  const int fd = ::open("/dev/null", O_RDONLY);
  if (fd < 0) {
    state.SkipWithError("cannot open /dev/null");
    return;
  }
  unsigned char status = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(::ioctl(fd, PPRSTATUS, &status));
  }
  ::close(fd);
}
BENCHMARK(refusedStatusIoctl);

}  // namespace
