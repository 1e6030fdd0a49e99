-- Wharfside database, SQLite: tables, indexes, views and fixed rows.
--
-- Names are used exactly as the data layer spells them (case and blanks
-- included).  Conventions:
--   * "ID" keys are INTEGER PRIMARY KEY AUTOINCREMENT so that new rows get
--     ascending numbers that are never reused after a delete.
--   * yes/no columns are declared BOOLEAN and hold 0/1; the ODBC driver
--     reports them as SQL_BIT.
--   * date-times are declared TIMESTAMP and hold 'YYYY-MM-DD HH:MM:SS' text,
--     which the ODBC driver converts to and from SQL_TIMESTAMP.
--   * sizes and the space limit are declared BIGINT: SQLite stores every
--     integer in up to 64 bits anyway, but the ODBC driver describes an
--     INTEGER column as SQL_INTEGER, and a client that fetches by the
--     described type would cut a file over 2 GiB down to 32 bits.
--   * every non-key column is nullable and has a default; there are no
--     foreign keys or uniqueness constraints: the program checks names and
--     references itself.
--
-- scripts/initdb runs this file with the sqlite3 shell in a single
-- transaction and then switches the database to write-ahead logging.

-- The virtual file system: one row per file, directory or link.
CREATE TABLE "Files" (
    "ID"            INTEGER PRIMARY KEY AUTOINCREMENT,
    "Parent"        INTEGER DEFAULT 0,
    "Name"          VARCHAR(255) DEFAULT '',
    "Directory"     BOOLEAN DEFAULT 0,
    "Link"          INTEGER DEFAULT 0,
    "Path"          VARCHAR(255) DEFAULT '',
    "Size"          BIGINT DEFAULT 0,
    "Created"       TIMESTAMP DEFAULT NULL,
    "Modified"      TIMESTAMP DEFAULT NULL,
    "Last Read"     TIMESTAMP DEFAULT NULL,
    "Downloads"     INTEGER DEFAULT 0,
    "Title"         VARCHAR(255) DEFAULT '',
    "Description"   VARCHAR(255) DEFAULT '',
    "UserID"        INTEGER DEFAULT 0,
    "GroupID"       INTEGER DEFAULT 0,
    "Domain"        INTEGER DEFAULT 0,
    "User Read"     BOOLEAN DEFAULT 0,
    "User Write"    BOOLEAN DEFAULT 0,
    "User Execute"  BOOLEAN DEFAULT 0,
    "Group Read"    BOOLEAN DEFAULT 0,
    "Group Write"   BOOLEAN DEFAULT 0,
    "Group Execute" BOOLEAN DEFAULT 0,
    "Other Read"    BOOLEAN DEFAULT 0,
    "Other Write"   BOOLEAN DEFAULT 0,
    "Other Execute" BOOLEAN DEFAULT 0
);
-- Directory listings and path resolution (Parent, Name), quota sums and
-- ownership changes (UserID), host path look-ups (Path), links that point
-- at an entry (Link).
CREATE INDEX "Files Parent Name" ON "Files" ("Parent", "Name");
CREATE INDEX "Files UserID" ON "Files" ("UserID");
CREATE INDEX "Files Path" ON "Files" ("Path");
CREATE INDEX "Files Link" ON "Files" ("Link");

-- Download Rate and Upload Rate: transfer speed limits in KiB/s, 0 for none (the
-- group's then apply).  The server adds them to a database made before they existed.
CREATE TABLE "Users" (
    "ID"                INTEGER PRIMARY KEY AUTOINCREMENT,
    "Login"             VARCHAR(255) DEFAULT '',
    "Password"          VARCHAR(255) DEFAULT '',
    "Domain"            INTEGER DEFAULT 0,
    "Group"             INTEGER DEFAULT 0,
    "Root Directory"    INTEGER DEFAULT 0,
    "Start Directory"   VARCHAR(255) DEFAULT '',
    "Locked"            BOOLEAN DEFAULT 0,
    "Max Users"         INTEGER DEFAULT 0,
    "Space Limit"       BIGINT DEFAULT 0,
    "Ratio"             SMALLINT DEFAULT 0 CHECK ("Ratio" BETWEEN 0 AND 255),
    "SessionLimit"      BOOLEAN DEFAULT 0,
    "DeleteOwnFiles"    BOOLEAN DEFAULT 0,
    "OverwriteOwnFiles" BOOLEAN DEFAULT 0,
    "RenameOwnFiles"    BOOLEAN DEFAULT 0,
    "Uploads"           INTEGER DEFAULT 0,
    "Downloads"         INTEGER DEFAULT 0,
    "Last On"           TIMESTAMP DEFAULT NULL,
    "Message"           VARCHAR(2048) DEFAULT '',
    "Notes"             VARCHAR(2048) DEFAULT '',
    "Name"              VARCHAR(255) DEFAULT '',
    "Address 1"         VARCHAR(255) DEFAULT '',
    "Address 2"         VARCHAR(255) DEFAULT '',
    "City"              VARCHAR(255) DEFAULT '',
    "State"             VARCHAR(255) DEFAULT '',
    "Postal"            VARCHAR(255) DEFAULT '',
    "Country"           VARCHAR(255) DEFAULT '',
    "Email"             VARCHAR(255) DEFAULT '',
    "PhoneHome"         VARCHAR(255) DEFAULT '',
    "PhoneWork"         VARCHAR(255) DEFAULT '',
    "PhoneFax"          VARCHAR(255) DEFAULT '',
    "Download Rate"     INTEGER DEFAULT 0,
    "Upload Rate"       INTEGER DEFAULT 0
);
CREATE INDEX "Users Domain Login" ON "Users" ("Domain", "Login");
CREATE INDEX "Users Group" ON "Users" ("Group");

-- Download Rate and Upload Rate: the members' transfer speed limits in KiB/s, 0 for
-- none.
CREATE TABLE "Groups" (
    "ID"      INTEGER PRIMARY KEY AUTOINCREMENT,
    "Name"    VARCHAR(255) DEFAULT '',
    "Domain"  INTEGER DEFAULT 0,
    "Comment" VARCHAR(255) DEFAULT '',
    "Download Rate" INTEGER DEFAULT 0,
    "Upload Rate"   INTEGER DEFAULT 0
);
CREATE INDEX "Groups Domain Name" ON "Groups" ("Domain", "Name");

-- Domains (virtual sites).  TLS Certificate and TLS Key name the domain's own
-- PEM files; empty for the server's certificate.
CREATE TABLE "Home" (
    "ID"          INTEGER PRIMARY KEY AUTOINCREMENT,
    "Name"        VARCHAR(255) DEFAULT '',
    "IP"          VARCHAR(255) DEFAULT '',
    "MOTD"        VARCHAR(2048) DEFAULT '',
    "Text Header" VARCHAR(255) DEFAULT '',
    "Text Footer" VARCHAR(255) DEFAULT '',
    "TLS Certificate" VARCHAR(1024) DEFAULT '',
    "TLS Key"     VARCHAR(1024) DEFAULT ''
);

-- Address rules, evaluated per domain in Sequence order.  Each octet of
-- the client address is matched against an inclusive Lo..Hi range.
-- An IPv6 rule holds its eight groups in the eight address columns instead,
-- -1 for "*" and -2 - value otherwise: all negative, so that no IPv4 address
-- falls inside its ranges.
CREATE TABLE "Block" (
    "Domain"   INTEGER DEFAULT 0,
    "Sequence" INTEGER DEFAULT 0,
    "Allow"    BOOLEAN DEFAULT 0,
    "IP1 Lo"   INTEGER DEFAULT 0,
    "IP1 Hi"   INTEGER DEFAULT 0,
    "IP2 Lo"   INTEGER DEFAULT 0,
    "IP2 Hi"   INTEGER DEFAULT 0,
    "IP3 Lo"   INTEGER DEFAULT 0,
    "IP3 Hi"   INTEGER DEFAULT 0,
    "IP4 Lo"   INTEGER DEFAULT 0,
    "IP4 Hi"   INTEGER DEFAULT 0
);
CREATE INDEX "Block Domain Sequence" ON "Block" ("Domain", "Sequence");

-- Activity log; ActionID refers to "Action List".
CREATE TABLE "Log" (
    "ID"          INTEGER PRIMARY KEY AUTOINCREMENT,
    "UserID"      INTEGER DEFAULT 0,
    "IP"          VARCHAR(255) DEFAULT '',
    "ActionID"    INTEGER DEFAULT 0,
    "FileID"      INTEGER DEFAULT 0,
    "TimeStamp"   TIMESTAMP DEFAULT NULL,
    "More"        VARCHAR(255) DEFAULT '',
    "OtherUserID" INTEGER DEFAULT 0
);
CREATE INDEX "Log UserID" ON "Log" ("UserID");

-- Client addresses turned away after repeated failed logins, until "ends" (local
-- time). The server also creates this table in a database made before it existed.
CREATE TABLE "bans" (
    "address" VARCHAR(64) PRIMARY KEY,
    "ends"    TIMESTAMP NOT NULL
);

-- Several servers on one database (a cluster): the nodes alive, with the time each
-- last beat (local time); a node beating no more is taken as gone by the others, which
-- remove its rows here and in the tables after it. The server also creates these
-- tables in a database made before they existed.
CREATE TABLE nodes (
    name      VARCHAR(255) PRIMARY KEY,
    started   TIMESTAMP NOT NULL,
    heartbeat TIMESTAMP NOT NULL
);

-- Each node's connection table, for `ftp who` on any node.
CREATE TABLE node_sessions (
    node      VARCHAR(255) NOT NULL,
    connid    INTEGER NOT NULL,
    domain    VARCHAR(255) DEFAULT '',
    name      VARCHAR(255) DEFAULT '',
    address   VARCHAR(64) DEFAULT '',
    since     TIMESTAMP,
    downloads INTEGER DEFAULT 0,
    uploads   INTEGER DEFAULT 0,
    activity  VARCHAR(255) DEFAULT '',
    PRIMARY KEY (node, connid)
);

-- The sessions each node has logged in to each account, against its Max Users.
CREATE TABLE node_slots (
    node   VARCHAR(255) NOT NULL,
    userid INTEGER NOT NULL,
    taken  INTEGER NOT NULL,
    PRIMARY KEY (node, userid)
);
CREATE INDEX "node_slots userid" ON node_slots (userid);

-- The connections each node serves from each client address, against MaxConnections
-- and MaxPerAddress (counted only while one of them is set).
CREATE TABLE node_connections (
    node    varchar(255) NOT NULL,
    address varchar(64) NOT NULL,
    taken   integer NOT NULL,
    PRIMARY KEY (node, address)
);
CREATE INDEX "node_connections address" ON node_connections (address);

-- Kick and message requests for a node's sessions (connid -1: all of them); reached
-- stays null until the node has acted.
CREATE TABLE node_requests (
    id      INTEGER PRIMARY KEY AUTOINCREMENT,
    node    VARCHAR(255) NOT NULL,
    connid  INTEGER NOT NULL,
    kind    VARCHAR(8) NOT NULL,
    text    VARCHAR(255) DEFAULT '',
    made    TIMESTAMP NOT NULL,
    reached INTEGER
);
CREATE INDEX "node_requests node" ON node_requests (node, reached);

-- Jobs one node at a time may do (the scheduled refresh), held until ends.
CREATE TABLE leases (
    name VARCHAR(64) PRIMARY KEY,
    node VARCHAR(255) NOT NULL,
    ends TIMESTAMP NOT NULL
);

-- Fixed lookup tables: the keys are given by the rows at the end of this
-- file, not assigned on insert.
CREATE TABLE "Action List" (
    "ID"   INTEGER PRIMARY KEY,
    "Name" VARCHAR(255) DEFAULT ''
);

CREATE TABLE "Site Commands" (
    "ID"   INTEGER PRIMARY KEY,
    "Name" VARCHAR(255) DEFAULT '',
    "Help" VARCHAR(255) DEFAULT ''
);

-- Which SITE commands the members of a group may use, per domain.
CREATE TABLE "Site List" (
    "Group ID"  INTEGER DEFAULT 0,
    "Site ID"   INTEGER DEFAULT 0,
    "Domain ID" INTEGER DEFAULT 0
);
CREATE INDEX "Site List Group ID" ON "Site List" ("Group ID");

-- Scratch list of directory IDs filled by the program before a recursive
-- delete; read back through the DirsToDelete and DirUsage views.  Each
-- deletion tags its rows with a key of its own ("Deletion"), so deletions
-- running at once, in one process or in several, never see each other's.
CREATE TABLE "TempDirUsage" (
    "ID" INTEGER DEFAULT 0,
    "Deletion" VARCHAR(40) DEFAULT ''
);
CREATE INDEX "TempDirUsage Deletion" ON "TempDirUsage" ("Deletion", "ID");

-- ---------------------------------------------------------------------------
-- Views: the queries the program reads through.
--
-- A column that the program names in qualified form ([Files].[Name]) is a
-- view column literally called "Files.Name".  Every column a query filters
-- or sorts on is present under its plain name.  Values that come from an
-- outer join are turned into '' or 0 with COALESCE, so the program never
-- has to tell a missing owner, group or file from an empty one.

-- A directory listing: every entry with its owner's login and its group's
-- name.
CREATE VIEW "Directory" AS
SELECT f."Directory"          AS "Directory",
       f."Name"               AS "Files.Name",
       f."Group Execute"      AS "Group Execute",
       f."Group Read"         AS "Group Read",
       f."Group Write"        AS "Group Write",
       f."ID"                 AS "ID",
       COALESCE(u."Login", '') AS "Login",
       f."Modified"           AS "Modified",
       f."Other Execute"      AS "Other Execute",
       f."Other Read"         AS "Other Read",
       f."Other Write"        AS "Other Write",
       f."Parent"             AS "Parent",
       f."Size"               AS "Size",
       f."User Execute"       AS "User Execute",
       f."User Read"          AS "User Read",
       f."User Write"         AS "User Write",
       COALESCE(g."Name", '') AS "Groups.Name",
       f."GroupID"            AS "GroupID",
       f."UserID"             AS "UserID",
       f."Link"               AS "Link",
       f."Domain"             AS "Domain",
       f."Path"               AS "Path",
       f."Downloads"          AS "Downloads"
  FROM "Files" AS f
  LEFT JOIN "Users"  AS u ON u."ID" = f."UserID"
  LEFT JOIN "Groups" AS g ON g."ID" = f."GroupID";

-- The same listing with the entries' titles, for descriptive listings.
CREATE VIEW "Comment Dir" AS
SELECT f."ID"                 AS "ID",
       f."Size"               AS "Size",
       COALESCE(u."Login", '') AS "Login",
       f."Title"              AS "Title",
       f."Modified"           AS "Modified",
       f."Name"               AS "Files.Name",
       COALESCE(g."Name", '') AS "Groups.Name",
       f."Directory"          AS "Directory",
       f."Group Execute"      AS "Group Execute",
       f."Group Read"         AS "Group Read",
       f."Group Write"        AS "Group Write",
       f."Other Execute"      AS "Other Execute",
       f."Other Read"         AS "Other Read",
       f."Other Write"        AS "Other Write",
       f."Parent"             AS "Parent",
       f."User Execute"       AS "User Execute",
       f."User Read"          AS "User Read",
       f."User Write"         AS "User Write"
  FROM "Files" AS f
  LEFT JOIN "Users"  AS u ON u."ID" = f."UserID"
  LEFT JOIN "Groups" AS g ON g."ID" = f."GroupID";

-- Bare tree structure, for walking paths.
CREATE VIEW "Directory List" AS
SELECT "ID", "Name", "Parent"
  FROM "Files";

-- Directories listed in TempDirUsage, deepest first, with the deletion that
-- listed them (the program reads one deletion's rows at a time).  "Depth" counts the
-- ancestors on the Parent chain, so every directory comes after all of its
-- descendants: removing the host directories in this order empties each
-- one before it is removed, and whole trees go.  Entries at the same depth
-- come newest first.  The walk stops at Parent 0, at an entry that is its
-- own parent, and after 1000 steps so that a damaged chain cannot loop.
CREATE VIEW "DirsToDelete" AS
WITH RECURSIVE "Chain" ("Start", "Deletion", "Up", "Depth") AS (
    SELECT f."ID", t."Deletion", f."Parent", 0
      FROM "Files" AS f
      JOIN "TempDirUsage" AS t ON t."ID" = f."ID"
     WHERE f."Directory"
    UNION ALL
    SELECT c."Start",
           c."Deletion",
           CASE WHEN p."Parent" = p."ID" THEN 0 ELSE p."Parent" END,
           c."Depth" + 1
      FROM "Chain" AS c
      JOIN "Files" AS p ON p."ID" = c."Up"
     WHERE c."Up" <> 0 AND c."Depth" < 1000
)
SELECT c."Start"        AS "ID",
       f."Path"         AS "Path",
       MAX(c."Depth")   AS "Depth",
       c."Deletion"     AS "Deletion"
  FROM "Chain" AS c
  JOIN "Files" AS f ON f."ID" = c."Start"
 GROUP BY c."Start", f."Path", c."Deletion"
 ORDER BY MAX(c."Depth") DESC, c."Start" DESC;

-- Links outside the tree being deleted that point into it, with the
-- link owner's login and the deletion whose tree they point into: the
-- program asks before it deletes them with the tree.
CREATE VIEW "DirUsage" AS
SELECT f."Name"                AS "Name",
       f."Path"                AS "Path",
       COALESCE(u."Login", '') AS "Login",
       t."Deletion"            AS "Deletion"
  FROM "Files" AS f
  JOIN "TempDirUsage" AS t ON t."ID" = f."Link"
  LEFT JOIN "Users" AS u ON u."ID" = f."UserID"
 WHERE f."Link" <> 0
   AND NOT EXISTS (SELECT 1 FROM "TempDirUsage" AS i
                    WHERE i."ID" = f."ID" AND i."Deletion" = t."Deletion");

-- Space used per owner.
CREATE VIEW "FileUsage" AS
SELECT "UserID",
       CAST(SUM("Size") AS DOUBLE) AS "SumOfSize"
  FROM "Files"
 GROUP BY "UserID";

-- Groups with the name of their domain.
CREATE VIEW "Group Query" AS
SELECT g."Name"               AS "Groups.Name",
       g."Comment"            AS "Comment",
       COALESCE(h."Name", '') AS "Home.Name",
       COALESCE(h."ID", 0)    AS "Home.ID",
       g."ID"                 AS "Groups.ID"
  FROM "Groups" AS g
  LEFT JOIN "Home" AS h ON h."ID" = g."Domain";

-- Users with the name of their group.
CREATE VIEW "User and Group" AS
SELECT u."ID"                 AS "ID",
       u."Login"              AS "Login",
       COALESCE(g."Name", '') AS "Name",
       u."Domain"             AS "Domain"
  FROM "Users" AS u
  LEFT JOIN "Groups" AS g ON g."ID" = u."Group";

-- Users with their domain.
CREATE VIEW "UserList" AS
SELECT u."ID"              AS "Users.ID",
       u."Login"           AS "Login",
       u."Last On"         AS "Last On",
       u."Name"            AS "Name",
       COALESCE(h."ID", 0) AS "Home.ID",
       u."Group"           AS "Group"
  FROM "Users" AS u
  LEFT JOIN "Home" AS h ON h."ID" = u."Domain";

-- Per-user statistics with the space they own; 0 and 0 for users who own
-- nothing.  The sums are correlated subqueries so that a filter on Domain
-- only touches the Files rows of the users it keeps (index on UserID).
CREATE VIEW "User Report" AS
SELECT u."ID"         AS "ID",
       u."Domain"     AS "Domain",
       u."Login"      AS "Login",
       u."Last On"    AS "Last On",
       u."Group"      AS "Group",
       u."Uploads"    AS "Uploads",
       u."Downloads"  AS "Downloads",
       u."Locked"     AS "Locked",
       u."Max Users"  AS "Max Users",
       u."Address 1"  AS "Address 1",
       u."Address 2"  AS "Address 2",
       u."City"       AS "City",
       u."State"      AS "State",
       u."Postal"     AS "Postal",
       u."Country"    AS "Country",
       CAST(COALESCE((SELECT SUM(f."Size") FROM "Files" AS f
                       WHERE f."UserID" = u."ID"), 0) AS DOUBLE) AS "SumOfSize",
       (SELECT COUNT(f."Size") FROM "Files" AS f
         WHERE f."UserID" = u."ID")                            AS "CountOfSize",
       u."Name"       AS "Name"
  FROM "Users" AS u;

-- The activity log with the file, action and acting user spelled out.
-- Entries that refer to no file (FileID 0 or a deleted file) or to a
-- deleted user are kept, with '' and 0 in their place.  "Login" repeats
-- "Users_1.Login" under a plain name for sorting.
CREATE VIEW "Log Report" AS
SELECT l."ID"                  AS "ID",
       l."UserID"              AS "UserID",
       l."IP"                  AS "IP",
       l."TimeStamp"           AS "TimeStamp",
       l."ActionID"            AS "ActionID",
       l."FileID"              AS "FileID",
       l."OtherUserID"         AS "OtherUserID",
       l."More"                AS "More",
       COALESCE(f."Name", '')  AS "Files.Name",
       COALESCE(a."Name", '')  AS "Action List.Name",
       COALESCE(u."Domain", 0) AS "Domain",
       COALESCE(u."Login", '') AS "Users_1.Login",
       COALESCE(u."Login", '') AS "Login"
  FROM "Log" AS l
  LEFT JOIN "Files"       AS f ON f."ID" = l."FileID"
  LEFT JOIN "Action List" AS a ON a."ID" = l."ActionID"
  LEFT JOIN "Users"       AS u ON u."ID" = l."UserID";

-- ---------------------------------------------------------------------------
-- Fixed rows.  Domains, users and groups are not seeded here: the server
-- creates the "Default" domain itself at start-up.

INSERT INTO "Action List" ("ID", "Name") VALUES
    (1, 'Upload'),
    (2, 'Download'),
    (3, 'Log In'),
    (4, 'Log Out'),
    (5, 'Change Mode'),
    (6, 'Change Group'),
    (7, 'Change Owner'),
    (8, 'Kick User'),
    (9, 'Console Message'),
    (10, 'User Message'),
    (11, 'Rename'),
    (12, 'Delete'),
    (13, 'Ban');

INSERT INTO "Site Commands" ("ID", "Name", "Help") VALUES
    (1, 'ALLOW', 'Unlock an account: SITE ALLOW login'),
    (2, 'ANON', 'Allow or refuse anonymous logins: SITE ANON ALLOW|DENY'),
    (3, 'CHGRP', 'Change the group of an entry: SITE CHGRP group path'),
    (4, 'CHMOD', 'Change the permission bits of an entry: SITE CHMOD mode path'),
    (5, 'CHOWN', 'Change the owner of an entry: SITE CHOWN login path'),
    (6, 'DENY', 'Lock an account: SITE DENY login'),
    (7, 'IDLE', 'Show or set the idle limit: SITE IDLE [seconds]'),
    (8, 'KICK', 'Disconnect a connection: SITE KICK id'),
    (9, 'MSG', 'Send a message to the server console: SITE MSG text'),
    (10, 'UMSG', 'Send a message to a connection: SITE UMSG id text'),
    (11, 'WHO', 'List the connections: SITE WHO');
