# Cameras label frame-wrapped MPEG-2 elementary streams with version byte 01
# of the essence container label, and the toolkit takes no other; ffmpeg
# writes 02. Copies the clip (first argument) to the second path with the
# label's version byte changed wherever the label stands, nothing else.
use strict;
use warnings;
my ($from, $to) = @ARGV;
open(my $in, '<:raw', $from) or die "$from: $!";
local $/;
my $clip = <$in>;
close($in);
$clip =~ s/\x06\x0e\x2b\x34\x04\x01\x01\x02(\x0d\x01\x03\x01\x02\x04\x60\x01)/\x06\x0e\x2b\x34\x04\x01\x01\x01$1/g;
open(my $out, '>:raw', $to) or die "$to: $!";
print $out $clip;
close($out) or die "$to: $!";
