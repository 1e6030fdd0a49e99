#!/usr/bin/env bash
# Schema test: creates a database with scripts/initdb and reads it back
# through the unixODBC data source that initdb registered, with the queries
# the data layer sends.
#
#   tests/db/test_schema.sh sqlite
#   tests/db/test_schema.sh postgresql [CONNINFO]
#
# postgresql without CONNINFO starts the first local cluster if it is down
# (and stops it again afterwards), creates a scratch role and database as
# the postgres superuser (needs root or the postgres account), connects with
# a password over 127.0.0.1 and drops both at the end.  The scratch database
# is LATIN1 so that a data source that does not ask for UTF-8 shows up.
# With CONNINFO that existing database is used and its Wharfside tables are
# replaced.
#
# Exit status: 0 all checks passed, 1 a check failed, 2 bad usage,
# 77 a prerequisite is missing (skip).
set -uo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
initdb=$here/../../scripts/initdb
backend=${1:-}
conninfo=${2:-}
case $backend in
    sqlite) (( $# == 1 )) || backend= ;;
    postgresql) (( $# <= 2 )) || backend= ;;
    *) backend= ;;
esac
if [[ -z $backend ]]; then
    echo "usage: $0 sqlite | $0 postgresql [CONNINFO]" >&2
    exit 2
fi

skip() { echo "skipped: $*"; exit 77; }
command -v isql >/dev/null || skip "isql (unixodbc) is not installed"

# Results must not depend on the caller's locale: the data source has to
# deliver UTF-8 by itself.
export LC_ALL=C
# Files are created as a usual umask would leave them unless initdb says otherwise.
umask 022
work=$(mktemp -d)
export ODBCINI=$work/odbc.ini
# isql keeps its history in $HOME/.isql_history: the tests leave nothing in the home folder.
export HOME=$work
dsn=Wharfside
# Debian registers psqlODBC with CommLog=1, which leaves a
# /tmp/psqlodbc_*.log behind for every process, whatever the data source
# says.  Use a copy of the driver list with the log off.
sysini=$(odbcinst -j 2>/dev/null | sed -n 's/^DRIVERS\.*: //p')
if [[ -r $sysini ]]; then
    sed -E 's/^([[:space:]]*CommLog[[:space:]]*=).*/\1 0/I' "$sysini" > "$work/odbcinst.ini"
    export ODBCSYSINI=$work
fi

pg_started=0 pg_scratch=0 pg_ver='' pg_cluster='' pg_port='' pg_role=''
as_pg=()
cleanup() {
    if (( pg_scratch )); then
        "${as_pg[@]}" psql -X -q -p "$pg_port" -d postgres -v role="$pg_role" \
            >/dev/null 2>&1 <<'SQL'
DROP DATABASE IF EXISTS :"role" WITH (FORCE);
DROP ROLE IF EXISTS :"role";
SQL
    fi
    if (( pg_started )); then
        pg_ctlcluster "$pg_ver" "$pg_cluster" stop >/dev/null 2>&1
    fi
    rm -rf -- "$work"
}
trap cleanup EXIT

passed=0 failed=0
ok() { passed=$((passed + 1)); }
bad() { failed=$((failed + 1)); printf 'FAIL: %s\n' "$1"; shift; (( $# )) && printf '%s\n' "$@"; }

# expect DESCRIPTION EXPECTED ACTUAL
expect() {
    if [[ $2 == "$3" ]]; then ok
    else bad "$1" "  expected: ${2//$'\n'/$'\n'            }" "  actual:   ${3//$'\n'/$'\n'            }"
    fi
}

# Names in `back quotes` become double-quoted identifiers, lower case on
# PostgreSQL, as the data layer's dialect writes them.
dialect() {
    if [[ $backend == postgresql ]]; then sed -E 's/`([^`]*)`/"\L\1"/g'
    else sed -E 's/`([^`]*)`/"\1"/g'
    fi
}

# sql STATEMENT...: run the statements in one isql session on the data
# source; prints the rows, one per line, fields separated by '|'.  Any
# error fails the check named by $what.
what=
sql() {
    local out
    out=$(printf '%s\n' "$@" | dialect | isql "$dsn" -b -v -d'|' 2>&1)
    if grep -qE '^\[[0-9A-Z]{5}\]|\[ISQL\]ERROR' <<<"$out"; then
        bad "$what: SQL error" "$out" >&2
        echo "<error>"
        return 1
    fi
    grep -v '^SQLRowCount returns' <<<"$out"
}

# direct STATEMENT: the same through the backend's own client, bypassing
# ODBC, to see what was really stored.
direct() {
    if [[ $backend == postgresql ]]; then
        PGCLIENTENCODING=UTF8 psql -X -w -At -d "$conninfo" -c "$(dialect <<<"$1")"
    else
        sqlite3 "$db_file" "$(dialect <<<"$1")"
    fi
}

run_initdb() {
    if [[ $backend == postgresql ]]; then "$initdb" --postgresql "$conninfo" "$@"
    else "$initdb" --sqlite "$db_file" "$@"
    fi
}

# ---------------------------------------------------------------------------
# Set-up

if [[ $backend == sqlite ]]; then
    command -v sqlite3 >/dev/null || skip "sqlite3 is not installed"
    odbcinst -q -d -n SQLite3 >/dev/null 2>&1 || skip "the SQLite3 ODBC driver is not registered"
    db_file=$work/wharfside.db
    fresh=()
else
    command -v psql >/dev/null || skip "psql is not installed"
    odbcinst -q -d -n "PostgreSQL ANSI" >/dev/null 2>&1 ||
        skip "the PostgreSQL ANSI ODBC driver is not registered"
    if [[ -n $conninfo ]]; then
        fresh=(--force)
    else
        command -v pg_lsclusters >/dev/null || skip "no local PostgreSQL cluster"
        if (( EUID == 0 )); then as_pg=(runuser -u postgres --)
        elif [[ $(id -un) == postgres ]]; then as_pg=()
        else skip "creating a scratch database needs root or the postgres account"
        fi
        read -r pg_ver pg_cluster pg_port pg_status _ < <(pg_lsclusters -h | head -n 1)
        [[ -n $pg_ver ]] || skip "no local PostgreSQL cluster"
        if [[ $pg_status != online* ]]; then
            pg_ctlcluster "$pg_ver" "$pg_cluster" start || { echo "cannot start the cluster" >&2; exit 1; }
            pg_started=1
        fi
        for _ in $(seq 50); do
            pg_isready -q -h 127.0.0.1 -p "$pg_port" && break
            sleep 0.2
        done
        pg_role=wharfside_test_$$
        # A password that psqlODBC would misread unless initdb encodes it,
        # and that needs quoting in the connection string.
        pg_password="p+w%41 'x\\y"
        if ! "${as_pg[@]}" psql -X -q -p "$pg_port" -d postgres -v ON_ERROR_STOP=1 \
                -v role="$pg_role" -v pw="$pg_password" <<'SQL'
CREATE ROLE :"role" LOGIN PASSWORD :'pw';
CREATE DATABASE :"role" OWNER :"role" ENCODING 'LATIN1'
    LC_COLLATE 'C' LC_CTYPE 'C' TEMPLATE template0;
SQL
        then
            echo "cannot create the scratch database" >&2
            exit 1
        fi
        pg_scratch=1
        quoted=${pg_password//\\/\\\\}
        quoted=${quoted//\'/\\\'}
        # application_name is not a data source keyword: it reaches the
        # driver through Pqopt.
        conninfo="host=127.0.0.1 port=$pg_port dbname=$pg_role user=$pg_role password='$quoted' application_name='wharfside schema test'"
        fresh=()
    fi
fi

# ---------------------------------------------------------------------------
# initdb

what="initdb usage"
"$initdb" >/dev/null 2>&1; expect "$what: no arguments exit 2" 2 $?
"$initdb" --sqlite x --bogus >/dev/null 2>&1; expect "$what: unknown option exit 2" 2 $?
out=$("$initdb" --help); rc=$?
expect "$what: --help exit 0" 0 $rc
[[ $out == Usage:* ]] && ok || bad "$what: --help shows the usage" "$out"

what="initdb create"
out=$(run_initdb "${fresh[@]}" 2>&1); rc=$?
expect "$what: exit status ($out)" 0 $rc
expect "$what: new $ODBCINI is private" 600 "$(stat -c %a "$ODBCINI")"
[[ $backend == sqlite ]] &&
    expect "$what: new database is private" 600 "$(stat -c %a "$db_file")"
[[ $backend == sqlite ]] &&
    expect "$what: database file is in WAL mode" wal "$(sqlite3 "$db_file" 'PRAGMA journal_mode')"

what="initdb refuses"
printf '\n[Keep]\nDriver=SQLite3\nDatabase=/nowhere\n' >> "$ODBCINI"
sql "INSERT INTO \`Home\` (\`Name\`) VALUES ('marker')" >/dev/null
out=$(run_initdb 2>&1); rc=$?
expect "$what: exit status without --force" 1 $rc
[[ $out == *--force* ]] && ok || bad "$what: message names --force" "$out"
expect "$what: data kept" marker "$(sql "SELECT \`Name\` FROM \`Home\`")"

what="initdb --force"
# psql is watched: the arguments of a process are visible to every user in ps.
mkdir "$work/bin"
printf '#!/bin/sh\nprintf "%%s\\n" "$*" >> "%s"\nexec "%s" "$@"\n' \
    "$work/psql-arguments" "$(command -v psql)" > "$work/bin/psql"
chmod +x "$work/bin/psql"
touch "$work/psql-arguments"
# Files that were readable by others before.
chmod 644 "$ODBCINI"
[[ $backend == sqlite ]] && chmod 644 "$db_file"
out=$(PATH=$work/bin:$PATH run_initdb --force 2>&1); rc=$?
expect "$what: exit status ($out)" 0 $rc
if [[ $backend == sqlite ]]; then
    expect "$what: the database is private" 600 "$(stat -c %a "$db_file")"
    expect "$what: $ODBCINI without a password keeps its mode" 644 "$(stat -c %a "$ODBCINI")"
elif grep -qi '^Password=' "$ODBCINI"; then
    expect "$what: $ODBCINI with a password becomes private" 600 "$(stat -c %a "$ODBCINI")"
    [[ -s $work/psql-arguments ]] && ok || bad "$what: psql was run"
    password=$(sed -n 's/^Password=//Ip' "$ODBCINI")
    (( pg_scratch )) && password=$pg_password
    ! grep -qF -- "password=" "$work/psql-arguments" && ! grep -qF -- "$password" "$work/psql-arguments" &&
        ok || bad "$what: the password stays off psql's command line" "$(cat "$work/psql-arguments")"
fi
expect "$what: data replaced" "" "$(sql "SELECT \`Name\` FROM \`Home\`")"
expect "$what: other data sources kept" 1 "$(grep -c '^\[Keep\]$' "$ODBCINI")"
expect "$what: section replaced, not added" 1 "$(grep -ci "^\[$dsn\]$" "$ODBCINI")"

if [[ $backend == postgresql ]]; then
    what="data source"
    expect "$what: client encoding" "UTF8" "$(sql "SELECT current_setting('client_encoding')")"
    expect "$what: no communication log" 0 "$(sed -n 's/^CommLog=//Ip' "$ODBCINI")"
    (( pg_scratch )) && expect "$what: Pqopt" "wharfside schema test" \
        "$(sql "SELECT current_setting('application_name')")"
fi

# ---------------------------------------------------------------------------
# Fixed rows and defaults

what="fixed rows"
expect "$what: action list" \
    "1|Upload,2|Download,3|Log In,4|Log Out,5|Change Mode,6|Change Group,7|Change Owner,8|Kick User,9|Console Message,10|User Message,11|Rename,12|Delete,13|Ban" \
    "$(sql "SELECT \`ID\`, \`Name\` FROM \`Action List\` ORDER BY \`ID\`" | paste -sd,)"
expect "$what: site commands" \
    "1 ALLOW,2 ANON,3 CHGRP,4 CHMOD,5 CHOWN,6 DENY,7 IDLE,8 KICK,9 MSG,10 UMSG,11 WHO" \
    "$(sql "SELECT \`ID\`, \`Name\`, \`Help\` FROM \`Site Commands\` ORDER BY \`ID\`" |
        awk -F'|' '$3 ~ "^.+: SITE " $2 { print $1 " " $2 }' | paste -sd,)"

what="column names"
# One line per table or view: its columns in order, as the data layer
# names them (lower case on PostgreSQL).
while IFS=: read -r rel cols; do
    [[ -n $rel ]] || continue
    if [[ $backend == postgresql ]]; then
        actual=$(direct "SELECT column_name FROM information_schema.columns
                          WHERE table_schema = current_schema()
                            AND table_name = lower('$rel')
                          ORDER BY ordinal_position" | paste -sd,)
        cols=${cols,,}
    else
        actual=$(direct "SELECT name FROM pragma_table_info('$rel') ORDER BY cid" | paste -sd,)
    fi
    expect "$what: $rel" "$cols" "$actual"
done <<'EOF'
Files:ID,Parent,Name,Directory,Link,Path,Size,Created,Modified,Last Read,Downloads,Title,Description,UserID,GroupID,Domain,User Read,User Write,User Execute,Group Read,Group Write,Group Execute,Other Read,Other Write,Other Execute
Users:ID,Login,Password,Domain,Group,Root Directory,Start Directory,Locked,Max Users,Space Limit,Ratio,SessionLimit,DeleteOwnFiles,OverwriteOwnFiles,RenameOwnFiles,Uploads,Downloads,Last On,Message,Notes,Name,Address 1,Address 2,City,State,Postal,Country,Email,PhoneHome,PhoneWork,PhoneFax,Download Rate,Upload Rate
Groups:ID,Name,Domain,Comment,Download Rate,Upload Rate
Home:ID,Name,IP,MOTD,Text Header,Text Footer,TLS Certificate,TLS Key
Block:Domain,Sequence,Allow,IP1 Lo,IP1 Hi,IP2 Lo,IP2 Hi,IP3 Lo,IP3 Hi,IP4 Lo,IP4 Hi
Log:ID,UserID,IP,ActionID,FileID,TimeStamp,More,OtherUserID
Action List:ID,Name
Site Commands:ID,Name,Help
Site List:Group ID,Site ID,Domain ID
TempDirUsage:ID,Deletion
Directory:Directory,Files.Name,Group Execute,Group Read,Group Write,ID,Login,Modified,Other Execute,Other Read,Other Write,Parent,Size,User Execute,User Read,User Write,Groups.Name,GroupID,UserID,Link,Domain,Path,Downloads
Comment Dir:ID,Size,Login,Title,Modified,Files.Name,Groups.Name,Directory,Group Execute,Group Read,Group Write,Other Execute,Other Read,Other Write,Parent,User Execute,User Read,User Write
Directory List:ID,Name,Parent
DirsToDelete:ID,Path,Depth,Deletion
DirUsage:Name,Path,Login,Deletion
FileUsage:UserID,SumOfSize
Group Query:Groups.Name,Comment,Home.Name,Home.ID,Groups.ID
User and Group:ID,Login,Name,Domain
UserList:Users.ID,Login,Last On,Name,Home.ID,Group
User Report:ID,Domain,Login,Last On,Group,Uploads,Downloads,Locked,Max Users,Address 1,Address 2,City,State,Postal,Country,SumOfSize,CountOfSize,Name
Log Report:ID,UserID,IP,TimeStamp,ActionID,FileID,OtherUserID,More,Files.Name,Action List.Name,Domain,Users_1.Login,Login
EOF

what="64-bit columns"
# Sizes and the space limit must be described as SQL_BIGINT (-5): a client
# that fetches a column by the type the driver reports would otherwise cut a
# file over 2 GiB down to its low 32 bits.
for rel_col in Files:Size "Users:Space Limit"; do
    rel=${rel_col%%:*} col=${rel_col#*:}
    [[ $backend == postgresql ]] && { rel=${rel,,}; col=${col,,}; }
    expect "$what: $rel_col described as SQL_BIGINT" -5 \
        "$(sql "help $rel" | awk -F'|' -v c="$col" '$4 == c { print $5 }')"
done

# ---------------------------------------------------------------------------
# Views.  The fixture is loaded into the fresh tables, so its keys are 1, 2,
# ... in the order of the inserts (numbers in comments).

sql \
  "INSERT INTO \`Home\` (\`Name\`) VALUES ('Default')" `# 1` \
  "INSERT INTO \`Home\` (\`Name\`) VALUES ('Other')" `# 2` \
  "INSERT INTO \`Groups\` (\`Name\`, \`Domain\`) VALUES ('staff', 1)" `# 1` \
  "INSERT INTO \`Groups\` (\`Name\`, \`Domain\`) VALUES ('guests', 1)" `# 2` \
  "INSERT INTO \`Groups\` (\`Name\`, \`Domain\`) VALUES ('orphans', 9)" `# 3: no such domain` \
  "INSERT INTO \`Users\` (\`Login\`, \`Domain\`, \`Group\`, \`Name\`) VALUES ('alice', 1, 1, 'Alice A')" `# 1` \
  "INSERT INTO \`Users\` (\`Login\`, \`Domain\`, \`Group\`) VALUES ('bob', 1, 2)" `# 2: owns nothing` \
  "INSERT INTO \`Users\` (\`Login\`, \`Domain\`, \`Group\`) VALUES ('carol', 1, 7)" `# 3: no such group` \
  "INSERT INTO \`Users\` (\`Login\`, \`Domain\`, \`Group\`) VALUES ('dave', 2, 1)" `# 4` \
  "INSERT INTO \`Users\` (\`Login\`, \`Domain\`, \`Group\`) VALUES ('eve', 42, 1)" `# 5: no such domain` \
  "INSERT INTO \`Files\` (\`Name\`, \`Directory\`, \`Parent\`, \`UserID\`, \`GroupID\`, \`Domain\`, \`Path\`) VALUES ('/', TRUE, 1, 1, 1, 1, '/srv')" `# 1: its own parent` \
  "INSERT INTO \`Files\` (\`Name\`, \`Directory\`, \`Parent\`, \`UserID\`, \`GroupID\`, \`Domain\`, \`Path\`) VALUES ('pub', TRUE, 1, 1, 1, 1, '/srv/pub')" `# 2` \
  "INSERT INTO \`Files\` (\`Name\`, \`Directory\`, \`Parent\`, \`UserID\`, \`GroupID\`, \`Domain\`, \`Size\`, \`Title\`, \`Modified\`) VALUES ('zeta.txt', FALSE, 2, 1, 1, 1, 2000000000, 'Zeta', '2024-01-02 03:04:05')" `# 3` \
  "INSERT INTO \`Files\` (\`Name\`, \`Directory\`, \`Parent\`, \`UserID\`, \`GroupID\`, \`Domain\`, \`Size\`) VALUES ('alpha.txt', FALSE, 2, 1, 99, 1, 2000000000)" `# 4: no such group` \
  "INSERT INTO \`Files\` (\`Name\`, \`Directory\`, \`Parent\`, \`UserID\`, \`GroupID\`, \`Domain\`) VALUES ('mid', TRUE, 2, 77, 1, 1)" `# 5: no such owner` \
  "INSERT INTO \`Files\` (\`Name\`, \`Directory\`, \`Parent\`, \`UserID\`, \`Domain\`, \`Path\`) VALUES ('old', TRUE, 1, 3, 1, '/srv/new/old')" `# 6: moved under 8 below` \
  "INSERT INTO \`Files\` (\`Name\`, \`Directory\`, \`Parent\`, \`UserID\`, \`Domain\`, \`Path\`) VALUES ('inner', TRUE, 6, 3, 1, '/srv/new/old/inner')" `# 7` \
  "INSERT INTO \`Files\` (\`Name\`, \`Directory\`, \`Parent\`, \`UserID\`, \`Domain\`, \`Path\`) VALUES ('new', TRUE, 2, 3, 1, '/srv/new')" `# 8` \
  "INSERT INTO \`Files\` (\`Name\`, \`Link\`, \`Parent\`, \`UserID\`, \`Domain\`, \`Path\`) VALUES ('link-in', 6, 1, 4, 1, '/srv/link-in')" `# 9: points into the tree` \
  "INSERT INTO \`Files\` (\`Name\`, \`Link\`, \`Parent\`, \`UserID\`, \`Domain\`) VALUES ('link-inside', 7, 6, 3, 1)" `# 10: inside the tree` \
  "INSERT INTO \`Files\` (\`Name\`, \`Link\`, \`Parent\`, \`UserID\`, \`Domain\`) VALUES ('link-out', 3, 1, 1, 1)" `# 11: points elsewhere` \
  "INSERT INTO \`Files\` (\`Name\`, \`Link\`, \`Parent\`, \`UserID\`, \`Domain\`, \`Path\`) VALUES ('link-orphan', 8, 1, 77, 1, '/srv/link-orphan')" `# 12: no such owner` \
  "INSERT INTO \`Files\` (\`Name\`, \`Parent\`, \`UserID\`, \`Domain\`, \`Size\`) VALUES ('note.txt', 8, 3, 1, 10)" `# 13` \
  "INSERT INTO \`Files\` (\`Name\`, \`Parent\`, \`UserID\`, \`Domain\`, \`Size\`) VALUES ('d2file', 0, 4, 2, 5)" `# 14` \
  "UPDATE \`Files\` SET \`Parent\` = 8 WHERE \`ID\` = 6" \
  "INSERT INTO \`TempDirUsage\` (\`ID\`, \`Deletion\`) VALUES (8, 'x')" \
  "INSERT INTO \`TempDirUsage\` (\`ID\`, \`Deletion\`) VALUES (6, 'x')" \
  "INSERT INTO \`TempDirUsage\` (\`ID\`, \`Deletion\`) VALUES (7, 'x')" \
  "INSERT INTO \`TempDirUsage\` (\`ID\`, \`Deletion\`) VALUES (10, 'x')" \
  "INSERT INTO \`TempDirUsage\` (\`ID\`, \`Deletion\`) VALUES (13, 'x')" \
  "INSERT INTO \`TempDirUsage\` (\`ID\`, \`Deletion\`) VALUES (2, 'y')" `# another deletion's` \
  "INSERT INTO \`Log\` (\`UserID\`, \`ActionID\`, \`FileID\`, \`IP\`, \`TimeStamp\`) VALUES (1, 3, 0, '10.0.0.1', '2024-05-06 07:08:09')" `# 1: no file` \
  "INSERT INTO \`Log\` (\`UserID\`, \`ActionID\`, \`FileID\`) VALUES (1, 1, 3)" `# 2` \
  "INSERT INTO \`Log\` (\`UserID\`, \`ActionID\`, \`FileID\`) VALUES (999, 2, 3)" `# 3: no such user` \
  "INSERT INTO \`Log\` (\`UserID\`, \`ActionID\`, \`FileID\`) VALUES (4, 12, 555)" `# 4: file gone` \
  "INSERT INTO \`Log\` (\`UserID\`, \`ActionID\`, \`FileID\`, \`More\`) VALUES (2, 99, 0, 'x')" `# 5: no such action` \
  >/dev/null
what="fixture"
expect "$what: keys in insertion order" "14|2000000000" \
    "$(sql "SELECT MAX(\`ID\`), MAX(\`Size\`) FROM \`Files\`")"

what="Directory"
f='`Files.Name`, `Login`, `Groups.Name`'
expect "$what: parent, sorted by name" \
    "alpha.txt|alice|,mid||staff,new|carol|,zeta.txt|alice|staff" \
    "$(sql "SELECT $f FROM \`Directory\` WHERE parent=2 ORDER BY \`files.name\`" | paste -sd,)"
expect "$what: files before directories" "alpha.txt,zeta.txt,mid,new" \
    "$(sql "SELECT \`Files.Name\` FROM \`Directory\` WHERE parent=2 ORDER BY directory, \`files.name\`" | paste -sd,)"
expect "$what: directories only" "mid,new" \
    "$(sql "SELECT \`Files.Name\` FROM \`Directory\` WHERE parent=2 AND directory=TRUE ORDER BY \`files.name\`" | paste -sd,)"
expect "$what: by id" "3|zeta.txt|2|2000000000|2024-01-02 03:04:05|0|1|1|1" \
    "$(sql "SELECT id, \`Files.Name\`, parent, size, modified, link, domain, userid, groupid FROM \`Directory\` WHERE id=3")"
expect "$what: by domain" "d2file|dave|" \
    "$(sql "SELECT $f FROM \`Directory\` WHERE domain=2")"
expect "$what: sorted by owner" "14,d2file" \
    "$(sql "SELECT COUNT(*) FROM \`Directory\`" "SELECT \`Files.Name\` FROM \`Directory\` ORDER BY domain,userid,parent" | sed -n '1p;$p' | paste -sd,)"

what="Comment Dir"
expect "$what: files of a directory" "alpha.txt||alice|,zeta.txt|Zeta|alice|staff" \
    "$(sql "SELECT \`Files.Name\`, title, login, \`Groups.Name\` FROM \`Comment Dir\` WHERE parent=2 AND directory=FALSE ORDER BY \`files.name\`" | paste -sd,)"

what="Directory List"
expect "$what: by parent" "7|inner|6,10|link-inside|6" \
    "$(sql "SELECT id, name, parent FROM \`Directory List\` WHERE parent=6 ORDER BY id" | paste -sd,)"
expect "$what: by id" "old|8" "$(sql "SELECT name, parent FROM \`Directory List\` WHERE id=6")"

what="DirsToDelete"
# 6 was created before 8 and then moved into it: 8 must still come last.
expect "$what: deepest first" "7|/srv/new/old/inner,6|/srv/new/old,8|/srv/new" \
    "$(sql "SELECT * FROM \`DirsToDelete\` WHERE deletion='x'" | cut -d'|' -f1,2 | paste -sd,)"
expect "$what: one deletion's rows only" "2|/srv/pub|y" \
    "$(sql "SELECT id, path, deletion FROM \`DirsToDelete\` WHERE deletion='y'" | paste -sd,)"

what="DirUsage"
expect "$what: links from outside into the tree" "link-in|/srv/link-in|dave,link-orphan|/srv/link-orphan|" \
    "$(sql "SELECT name, path, login FROM \`DirUsage\` WHERE deletion='x' ORDER BY name" | paste -sd,)"

what="FileUsage"
expect "$what: sum without overflow" "4000000000" \
    "$(sql "SELECT CAST(\`SumOfSize\` AS BIGINT) FROM \`FileUsage\` WHERE userid=1")"
if [[ $backend == postgresql ]]; then
    expect "$what: SumOfSize is double" "double precision" \
        "$(direct "SELECT data_type FROM information_schema.columns WHERE table_name = 'fileusage' AND column_name = 'sumofsize'")"
else
    expect "$what: SumOfSize is double" "real" "$(direct "SELECT typeof(\`SumOfSize\`) FROM \`FileUsage\` WHERE userid=1")"
fi

what="Group Query"
expect "$what: by id" "staff|Default|1|1" \
    "$(sql "SELECT \`Groups.Name\`, \`Home.Name\`, \`Home.ID\`, \`Groups.ID\` FROM \`Group Query\` WHERE \`groups.id\`=1")"
expect "$what: group of a missing domain" "orphans|<>|0" \
    "$(sql "SELECT \`Groups.Name\`, '<' || \`Home.Name\` || '>', \`Home.ID\` FROM \`Group Query\` WHERE \`groups.id\`=3")"

what="User and Group"
expect "$what: by domain" "1|alice|<staff>,2|bob|<guests>,3|carol|<>" \
    "$(sql "SELECT id, login, '<' || name || '>' FROM \`User and Group\` WHERE domain=1 ORDER BY id" | paste -sd,)"

what="UserList"
expect "$what: by id" "alice||Alice A|1|1" \
    "$(sql "SELECT login, \`Last On\`, name, \`Home.ID\`, \`Group\` FROM \`UserList\` WHERE \`users.id\`=1")"
expect "$what: user of a missing domain" "eve|0" \
    "$(sql "SELECT login, \`Home.ID\` FROM \`UserList\` WHERE \`users.id\`=5")"

what="User Report"
expect "$what: by domain, sorted" "alice|4000000000|5,bob|0|0,carol|10|5" \
    "$(sql "SELECT login, CAST(\`SumOfSize\` AS BIGINT), \`CountOfSize\` FROM \`User Report\` WHERE domain=1 ORDER BY domain,login" | paste -sd,)"
expect "$what: no NULL for a user without files" "<0>|<0>" \
    "$(sql "SELECT '<' || CAST(\`SumOfSize\` AS BIGINT) || '>', '<' || \`CountOfSize\` || '>' FROM \`User Report\` WHERE login='bob'")"

what="Log Report"
lr="id, '<' || \`Files.Name\` || '>', '<' || \`Action List.Name\` || '>', domain, '<' || \`Users_1.Login\` || '>'"
expect "$what: every entry, by id" \
    "1|<>|<Log In>|1|<alice>,2|<zeta.txt>|<Upload>|1|<alice>,3|<zeta.txt>|<Download>|0|<>,4|<>|<Delete>|2|<dave>,5|<>|<>|1|<bob>" \
    "$(sql "SELECT $lr FROM \`Log Report\` ORDER BY id" | paste -sd,)"
expect "$what: log columns" "1|10.0.0.1|2024-05-06 07:08:09|3|0|0|" \
    "$(sql "SELECT userid, ip, \`TimeStamp\`, actionid, fileid, otheruserid, more FROM \`Log Report\` WHERE id=1")"
expect "$what: by user" "1,2" \
    "$(sql "SELECT id FROM \`Log Report\` WHERE userid=1 ORDER BY id" | paste -sd,)"
expect "$what: by domain, sorted by login" "1,2,5" \
    "$(sql "SELECT id FROM \`Log Report\` WHERE domain=1 ORDER BY domain,login,id" | paste -sd,)"
expect "$what: sorted by users_1.login" "3,1,2,5,4" \
    "$(sql "SELECT id FROM \`Log Report\` ORDER BY domain,\`users_1.login\`,id" | paste -sd,)"

# ---------------------------------------------------------------------------
# Writing through the data source

what="defaults"
sql "INSERT INTO \`Files\` (\`Name\`) VALUES ('bare')" \
    "INSERT INTO \`Users\` (\`Login\`) VALUES ('bare')" >/dev/null
expect "$what: Files" "0|0|<>|0|0|0|<>|" \
    "$(sql "SELECT \`Parent\`, \`Directory\`, '<' || \`Path\` || '>', \`Size\`, \`Link\`, \`Other Execute\`, '<' || \`Title\` || '>', \`Created\` FROM \`Files\` WHERE \`Name\` = 'bare'")"
expect "$what: Users" "0|0|0|<>|" \
    "$(sql "SELECT \`Domain\`, \`Locked\`, \`Ratio\`, '<' || \`Message\` || '>', \`Last On\` FROM \`Users\` WHERE \`Login\` = 'bare'")"

what="64-bit values"
sql "INSERT INTO \`Files\` (\`Name\`, \`Size\`, \`UserID\`) VALUES ('big', 5368709121, 8)" \
    "INSERT INTO \`Files\` (\`Name\`, \`Size\`, \`UserID\`) VALUES ('bigger', 6442450944, 8)" \
    "INSERT INTO \`Users\` (\`Login\`, \`Space Limit\`) VALUES ('big', 3000000000)" >/dev/null
expect "$what: sizes and limit stored whole" "5368709121,6442450944,3000000000" \
    "$( { direct "SELECT \`Size\` FROM \`Files\` WHERE \`UserID\` = 8 ORDER BY \`ID\`"
          direct "SELECT \`Space Limit\` FROM \`Users\` WHERE \`Login\` = 'big'"; } | paste -sd,)"
expect "$what: sum beyond 2^33" "11811160065" \
    "$(sql "SELECT CAST(\`SumOfSize\` AS BIGINT) FROM \`FileUsage\` WHERE userid=8")"
sql "DELETE FROM \`Files\`" "DELETE FROM \`Users\`" >/dev/null

what="new keys"
# A fresh database numbers rows from 1 in insertion order, never reusing a
# number after a delete.  SQLite hands the key back through
# last_insert_rowid() in the same session, PostgreSQL through RETURNING.
if [[ $backend == postgresql ]]; then
    first=$(sql "INSERT INTO files (name) VALUES ('k1') RETURNING id")
else
    first=$(sql "INSERT INTO \"Files\" (\"Name\") VALUES ('k1')" "SELECT last_insert_rowid()")
fi
expect "$what: key of the insert" "$(direct "SELECT \`ID\` FROM \`Files\` WHERE \`Name\` = 'k1'")" "$first"
sql "DELETE FROM \`Files\` WHERE \`Name\` = 'k1'" "INSERT INTO \`Files\` (\`Name\`) VALUES ('k2')" >/dev/null
next=$(sql "SELECT \`ID\` FROM \`Files\` WHERE \`Name\` = 'k2'")
if [[ $first =~ ^[0-9]+$ && $next =~ ^[0-9]+$ ]] && (( next > first )); then ok
else bad "$what: a deleted key is not reused" "  k1=$first k2=$next"
fi
sql "DELETE FROM \`Files\`" "DELETE FROM \`Users\`" >/dev/null

what="text"
name_q="it''s \"q\".txt"
name_u=$'M\xc3\xbcller \xc3\xa9t\xc3\xa9.txt'
sql "INSERT INTO \`Files\` (\`Name\`) VALUES ('$name_q')" \
    "INSERT INTO \`Files\` (\`Name\`) VALUES ('$name_u')" >/dev/null
expect "$what: name with quotes found" "it's \"q\".txt" \
    "$(sql "SELECT \`Name\` FROM \`Files\` WHERE \`Name\` = '$name_q'")"
expect "$what: UTF-8 name read back" "$name_u" \
    "$(sql "SELECT \`Name\` FROM \`Files\` WHERE \`Name\` = '$name_u'")"
expect "$what: UTF-8 name stored as such" "$name_u" \
    "$(direct "SELECT \`Name\` FROM \`Files\` WHERE \`Name\` LIKE 'M%ller%'")"
sql "DELETE FROM \`Files\`" >/dev/null

echo "$passed passed, $failed failed"
(( failed == 0 ))
