#!/usr/bin/perl
# Walks a .NDX index with Perl's XBase::ndx (whatever the file's extension)
# and prints one line per entry, in index order:
#   record number, [key], NAME and POINTS of that record in the table
# Numeric keys and fields are printed with %.10g, text with trailing blanks cut
# (the key itself is printed whole, between brackets).
# Usage: ndx_walk.pl TABLE.DBF INDEX.NDX
use strict;
use warnings;
use XBase;
use XBase::Index;

my ($dbf_name, $ndx_name) = @ARGV;
die "usage: $0 table.dbf index.ndx\n" unless defined $ndx_name;

my $table = XBase->new($dbf_name) or die "table: " . XBase->errstr;
my $index = XBase::ndx->new($ndx_name) or die "index: " . XBase::ndx->errstr;
my $numeric = $index->{'key_type'} ? 1 : 0;

sub text { my $t = shift; $t = '' unless defined $t; $t =~ s/\s+$//; return $t; }
sub number { my $n = shift; return sprintf('%.10g', defined $n ? $n : 0); }

$index->prepare_select or die "index: " . $index->errstr;
while (my ($key, $record) = $index->fetch) {
    my (undef, $name, $points) = $table->get_record($record - 1, 'NAME', 'POINTS')
        or die "record $record: " . $table->errstr;
    my $shown = $numeric ? number($key) : $key;
    print join("\t", $record, "[$shown]", text($name), number($points)), "\n";
}
