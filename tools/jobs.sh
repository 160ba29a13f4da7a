#!/bin/sh
# Prints how many CPUs this process may use, for make's and ctest's jobs:
# the CPUs it may run on (nproc, which sees an affinity mask such as
# taskset's), capped by a cgroup's CPU quota, which nproc does not see.
cpus=$(nproc 2>/dev/null || getconf _NPROCESSORS_ONLN 2>/dev/null || echo 2)
quota=
if [ -r /sys/fs/cgroup/cpu.max ]; then
  read -r q period </sys/fs/cgroup/cpu.max && [ "$q" != max ] && quota="$q $period"
elif [ -r /sys/fs/cgroup/cpu/cpu.cfs_quota_us ]; then
  q=$(cat /sys/fs/cgroup/cpu/cpu.cfs_quota_us)
  [ "$q" -gt 0 ] && quota="$q $(cat /sys/fs/cgroup/cpu/cpu.cfs_period_us)"
fi
if [ -n "$quota" ]; then
  # shellcheck disable=SC2086 # the quota and the period, split
  set -- $quota
  allowed=$((($1 + $2 - 1) / $2))
  [ "$allowed" -lt "$cpus" ] && cpus=$allowed
fi
echo "$cpus"
