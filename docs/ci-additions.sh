# Lines for .ci/run, before the CMake configure step (the workflow test is
# registered only when snakemake is found at configure time).
# snakemake is Debian's package (7.21 on Debian 12); installing it with its
# recommended packages took about 5.5 minutes on a fresh machine here
# (some 290 packages). It is skipped when already installed.
if ! command -v snakemake > /dev/null 2>&1; then
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y snakemake
fi
